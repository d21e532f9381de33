// Where a scanned page's content is: found on a small copy of its rendered
// picture, as fractions of the page. Pure arithmetic on pixels; the copy is
// made by page-trims.ts.

/** A part of a page, each side a fraction of the page's width or height. */
export interface TrimBox {
  left: number;
  top: number;
  width: number;
  height: number;
}

/** RGBA pixels, rows top to bottom, as in ImageData. */
export interface Pixels {
  width: number;
  height: number;
  data: Uint8ClampedArray;
}

/** The whole page. */
export const FULL_PAGE: TrimBox = { left: 0, top: 0, width: 1, height: 1 };

/** A channel this far from the paper's is ink; scanner noise and yellowing stay well under it. */
export const INK_DIFFERENCE = 64;
/** Marks of fewer pixels than this on the small copy are dust or noise. */
export const MIN_MARK_PIXELS = 4;
/** Kept around the content, as a fraction of the page's height. */
export const KEPT_MARGIN = 0.015;
/** A box smaller than this share of the page either way is not believed. */
export const MIN_SHARE = 0.2;
/** A box covering at least this share both ways leaves nothing worth trimming. */
const NOTHING_TO_TRIM = 0.96;
/** The band along each edge the paper's colour is taken from, as a share of the shorter side. */
const BORDER_SHARE = 0.03;
/** A mark touching an edge and no thicker than this share of the page is the scanner's shadow. */
const EDGE_SHADOW_SHARE = 0.04;
const SMALLEST_SIDE = 8;

/** The commonest colour of the edge band: paper even where a scanner shadow darkens part of an edge. */
export function paperColour(pixels: Pixels): [number, number, number] {
  const { width, height, data } = pixels;
  const band = Math.max(1, Math.round(BORDER_SHARE * Math.min(width, height)));
  const counts = new Uint32Array(64);
  const sums = new Float64Array(64 * 3);
  const add = (x: number, y: number) => {
    const i = (y * width + x) * 4;
    const bin = (data[i] * 3 + data[i + 1] * 6 + data[i + 2]) >> 6; // luma / 4, 0..63
    counts[bin] += 1;
    sums[bin * 3] += data[i];
    sums[bin * 3 + 1] += data[i + 1];
    sums[bin * 3 + 2] += data[i + 2];
  };
  for (let y = 0; y < height; y++) {
    if (y < band || y >= height - band) {
      for (let x = 0; x < width; x++) add(x, y);
    } else {
      for (let x = 0; x < Math.min(band, width); x++) add(x, y);
      for (let x = Math.max(band, width - band); x < width; x++) add(x, y);
    }
  }
  let mode = 0;
  for (let bin = 1; bin < 64; bin++) if (counts[bin] > counts[mode]) mode = bin;
  // The neighbouring bins too: noise spreads paper over two or three.
  let count = 0;
  const colour = [0, 0, 0];
  for (let bin = Math.max(0, mode - 1); bin <= Math.min(63, mode + 1); bin++) {
    count += counts[bin];
    for (let c = 0; c < 3; c++) colour[c] += sums[bin * 3 + c];
  }
  return [colour[0] / count, colour[1] / count, colour[2] / count];
}

/** 1 where a pixel differs clearly from the paper in any channel. */
export function inkMask(pixels: Pixels, paper: readonly [number, number, number]): Uint8Array {
  const { width, height, data } = pixels;
  const mask = new Uint8Array(width * height);
  const [r, g, b] = paper;
  const t = INK_DIFFERENCE;
  for (let p = 0, i = 0; p < mask.length; p++, i += 4) {
    const dr = data[i] - r;
    const dg = data[i + 1] - g;
    const db = data[i + 2] - b;
    if (dr > t || dr < -t || dg > t || dg < -t || db > t || db < -t) mask[p] = 1;
  }
  return mask;
}

interface Mark {
  pixels: number;
  left: number;
  top: number;
  right: number;
  bottom: number;
}

function root(parents: number[], node: number): number {
  while (parents[node] !== node) {
    parents[node] = parents[parents[node]];
    node = parents[node];
  }
  return node;
}

/**
 * The connected marks of the mask (eight neighbours), each with its size and
 * bounds. Worked out on runs of ink along rows rather than on single pixels:
 * lines of text are long runs, so there is far less to join.
 */
export function marksOf(mask: Uint8Array, width: number, height: number): Mark[] {
  // Per run: row, first and end column; per run, its parent run.
  const rows: number[] = [];
  const starts: number[] = [];
  const ends: number[] = [];
  const parents: number[] = [];
  let previousFirst = 0;
  let previousEnd = 0;
  for (let y = 0; y < height; y++) {
    const first = starts.length;
    const line = y * width;
    for (let x = 0; x < width; ) {
      if (mask[line + x] === 0) {
        x++;
        continue;
      }
      const start = x;
      while (x < width && mask[line + x] !== 0) x++;
      const run = starts.length;
      rows.push(y);
      starts.push(start);
      ends.push(x);
      parents.push(run);
      // Runs of the row above that touch this one, corners included.
      for (let above = previousFirst; above < previousEnd; above++) {
        if (ends[above] < start || starts[above] > x) continue;
        const a = root(parents, above);
        const b = root(parents, run);
        if (a !== b) parents[Math.max(a, b)] = Math.min(a, b);
      }
    }
    previousFirst = first;
    previousEnd = starts.length;
  }
  const labelOf = new Int32Array(starts.length).fill(-1);
  const marks: Mark[] = [];
  for (let run = 0; run < starts.length; run++) {
    const r = root(parents, run);
    let label = labelOf[r];
    if (label < 0) {
      label = labelOf[r] = marks.length;
      marks.push({ pixels: 0, left: starts[run], top: rows[run], right: ends[run], bottom: rows[run] + 1 });
    }
    const mark = marks[label];
    mark.pixels += ends[run] - starts[run];
    if (starts[run] < mark.left) mark.left = starts[run];
    if (ends[run] > mark.right) mark.right = ends[run];
    mark.bottom = rows[run] + 1;
  }
  return marks;
}

/** A thin mark along an edge: the shadow of the scanner's lid or of the book's fold, not content. */
function isEdgeShadow(mark: Mark, width: number, height: number): boolean {
  const thinX = mark.right - mark.left <= EDGE_SHADOW_SHARE * width;
  const thinY = mark.bottom - mark.top <= EDGE_SHADOW_SHARE * height;
  return ((mark.left === 0 || mark.right === width) && thinX) || ((mark.top === 0 || mark.bottom === height) && thinY);
}

const floor4 = (value: number) => Math.floor(value * 10_000) / 10_000;
const ceil4 = (value: number) => Math.ceil(value * 10_000) / 10_000;

/**
 * The page's content box with a thin margin kept, or null where none is
 * believable: a blank or all-dark page, a picture to the edges, noise all
 * over, a page too small to tell, or content under a fifth of the page
 * either way.
 */
export function findContentBox(pixels: Pixels): TrimBox | null {
  const { width, height } = pixels;
  if (width < SMALLEST_SIDE || height < SMALLEST_SIDE) return null;
  const mask = inkMask(pixels, paperColour(pixels));
  let left = width;
  let top = height;
  let right = 0;
  let bottom = 0;
  for (const mark of marksOf(mask, width, height)) {
    if (mark.pixels < MIN_MARK_PIXELS || isEdgeShadow(mark, width, height)) continue;
    left = Math.min(left, mark.left);
    top = Math.min(top, mark.top);
    right = Math.max(right, mark.right);
    bottom = Math.max(bottom, mark.bottom);
  }
  if (right <= left || bottom <= top) return null;
  if (right - left >= NOTHING_TO_TRIM * width && bottom - top >= NOTHING_TO_TRIM * height) return null;
  const margin = KEPT_MARGIN * height;
  const x0 = floor4(Math.max(0, left - margin) / width);
  const y0 = floor4(Math.max(0, top - margin) / height);
  const x1 = ceil4(Math.min(width, right + margin) / width);
  const y1 = ceil4(Math.min(height, bottom + margin) / height);
  if (x1 - x0 < MIN_SHARE || y1 - y0 < MIN_SHARE) return null;
  return { left: x0, top: y0, width: round4(x1 - x0), height: round4(y1 - y0) };
}

const round4 = (value: number) => Math.round(value * 10_000) / 10_000;

/**
 * What each page of a spread shows (one page, or two): its own width, and the
 * height all of their content spans, so a pair keeps one height and meets at
 * the spine. A page without a box counts as whole; all null where none is trimmed.
 */
export function spreadCrops(boxes: readonly (TrimBox | null)[]): (TrimBox | null)[] {
  if (boxes.every((box) => box === null)) return boxes.map(() => null);
  const whole = boxes.map((box) => box ?? FULL_PAGE);
  const top = Math.min(...whole.map((box) => box.top));
  const bottom = Math.max(...whole.map((box) => box.top + box.height));
  return whole.map((box) => ({ left: box.left, top, width: box.width, height: round4(bottom - top) }));
}

/** A stored box as the store wrote it, or undefined when it is not one. */
export function boxFromStored(value: unknown): TrimBox | null | undefined {
  if (value === null) return null;
  if (!Array.isArray(value) || value.length !== 4) return undefined;
  if (!value.every((part) => typeof part === "number" && part >= 0 && part <= 1)) return undefined;
  const [left, top, width, height] = value as number[];
  if (!(width > 0 && height > 0 && left + width <= 1.0001 && top + height <= 1.0001)) return undefined;
  return { left, top, width, height };
}
