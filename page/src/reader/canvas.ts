// The only ways pictures reach the reader's canvases (a page's render, a copy,
// a share of the book's kept picture), and the spread's pair of page canvases. Contexts are opaque: pages have no transparency, and
// an opaque canvas composites faster.
import { isFailurePicture, pageShownBy, type Picture } from "./bitmap-cache";
import { FAILED_PAGE_TEXT } from "./failed-page";
import type { TrimBox } from "./trim-box";
import { nightPixels } from "./night-colours";

function opaqueContext(canvas: HTMLCanvasElement): CanvasRenderingContext2D | null {
  return canvas.getContext("2d", { alpha: false });
}

/**
 * `data-page-number`: the 1-based page a canvas shows, absent while it is
 * empty; `data-page-failed` and a label on a page that could not be drawn;
 * `data-reopen-picture` (the spread's tag) while it shows a kept picture.
 */
function markPage(canvas: HTMLCanvasElement, pageNumber: string | undefined, failed = false): void {
  delete canvas.dataset.reopenPicture;
  if (pageNumber === undefined) delete canvas.dataset.pageNumber;
  else canvas.dataset.pageNumber = pageNumber;
  if (failed) {
    canvas.dataset.pageFailed = "";
    canvas.setAttribute("aria-label", `${pageNumber ?? ""}쪽: ${FAILED_PAGE_TEXT}`);
  } else if (canvas.dataset.pageFailed !== undefined) {
    delete canvas.dataset.pageFailed;
    canvas.removeAttribute("aria-label");
  }
}

/** `data-trim`: the part of its page a canvas shows, "left top width height" as fractions; absent for all of it. */
function markTrim(canvas: HTMLCanvasElement, trim: string | undefined): void {
  if (trim === undefined) delete canvas.dataset.trim;
  else canvas.dataset.trim = trim;
}

/** `data-night`: the canvas's pixels are in night colours. */
function markNight(canvas: HTMLCanvasElement, night: boolean): void {
  if (night) canvas.dataset.night = "";
  else delete canvas.dataset.night;
}

/** Turns the canvas's own pixels into night colours. */
function turnToNight(canvas: HTMLCanvasElement): void {
  const context = canvas.getContext("2d", { alpha: false, willReadFrequently: true });
  if (!context || canvas.width === 0 || canvas.height === 0) return;
  const image = context.getImageData(0, 0, canvas.width, canvas.height);
  nightPixels(image.data);
  context.putImageData(image, 0, 0);
}

/** The crop a canvas's data-trim names, or null for the whole page. */
export function trimOfCanvas(canvas: HTMLCanvasElement): TrimBox | null {
  const parts = (canvas.dataset.trim ?? "").split(" ").map(Number);
  if (parts.length !== 4 || !parts.every((part) => Number.isFinite(part))) return null;
  const [left, top, width, height] = parts;
  return width > 0 && height > 0 ? { left, top, width, height } : null;
}

/**
 * No picture, or a closed one (width 0), empties the canvas; a crop draws that
 * part of the page alone, and night turns its colours over.
 */
export function drawBitmap(canvas: HTMLCanvasElement, bitmap: Picture, crop: TrimBox | null = null, night = false): void {
  if (!bitmap || bitmap.width === 0) {
    canvas.width = 0;
    canvas.height = 0;
    canvas.classList.remove("has-image");
    markPage(canvas, undefined);
    markTrim(canvas, undefined);
    markNight(canvas, false);
    return;
  }
  if (crop === null || isFailurePicture(bitmap)) {
    canvas.width = bitmap.width;
    canvas.height = bitmap.height;
    opaqueContext(canvas)?.drawImage(bitmap, 0, 0);
    markTrim(canvas, undefined);
  } else {
    const x = Math.round(crop.left * bitmap.width);
    const y = Math.round(crop.top * bitmap.height);
    const width = Math.max(1, Math.min(bitmap.width - x, Math.round(crop.width * bitmap.width)));
    const height = Math.max(1, Math.min(bitmap.height - y, Math.round(crop.height * bitmap.height)));
    canvas.width = width;
    canvas.height = height;
    opaqueContext(canvas)?.drawImage(bitmap, x, y, width, height, 0, 0, width, height);
    markTrim(canvas, `${crop.left} ${crop.top} ${crop.width} ${crop.height}`);
  }
  if (night) turnToNight(canvas);
  markNight(canvas, night);
  canvas.classList.add("has-image");
  const page = pageShownBy(bitmap);
  markPage(canvas, page === undefined ? undefined : String(page + 1), isFailurePicture(bitmap));
}

export function copyCanvas(target: HTMLCanvasElement, source: HTMLCanvasElement): void {
  target.width = source.width;
  target.height = source.height;
  if (source.width > 0 && source.height > 0) opaqueContext(target)?.drawImage(source, 0, 0);
  target.classList.toggle("has-image", source.width > 0);
  markTrim(target, source.width > 0 ? source.dataset.trim : undefined);
  markNight(target, source.width > 0 && source.dataset.night !== undefined);
  markPage(target, source.width > 0 ? source.dataset.pageNumber : undefined, source.width > 0 && source.dataset.pageFailed !== undefined);
}

/**
 * Columns `first` to `first + count` of a book's kept picture, shown until the
 * page's own render replaces them: no page number, and not counted as drawn.
 */
export function drawKeptColumns(canvas: HTMLCanvasElement, picture: ImageBitmap, first: number, count: number, tag: string): void {
  canvas.width = count;
  canvas.height = picture.height;
  opaqueContext(canvas)?.drawImage(picture, first, 0, count, picture.height, 0, 0, count, picture.height);
  canvas.classList.remove("has-image");
  markPage(canvas, undefined);
  canvas.dataset.reopenPicture = tag;
}

export type Side = "left" | "right";

/** The part of a page to draw: null for all of it. */
export type CropOf = (page: number) => TrimBox | null;

/** How pages are drawn now: the part of each page, and whether in night colours. */
export interface PageLook {
  cropOf: CropOf;
  isNight(): boolean;
}

const PLAIN: PageLook = { cropOf: () => null, isNight: () => false };

/** The spread's two page canvases. */
export class SpreadCanvases {
  readonly left: HTMLCanvasElement;
  readonly right: HTMLCanvasElement;
  readonly #look: PageLook;

  constructor(left: HTMLCanvasElement, right: HTMLCanvasElement, look: PageLook = PLAIN) {
    this.left = left;
    this.right = right;
    this.#look = look;
  }

  /** Draws a page's picture into any of the reader's canvases, trimmed and coloured as pages are now. */
  paint(canvas: HTMLCanvasElement, picture: Picture): void {
    const page = pageShownBy(picture);
    drawBitmap(canvas, picture, page === undefined ? null : this.#look.cropOf(page), this.#look.isNight());
  }

  draw(side: Side, picture: Picture): void {
    this.paint(side === "left" ? this.left : this.right, picture);
  }

  show(left: Picture, right: Picture): void {
    this.paint(this.left, left);
    this.paint(this.right, right);
  }

  clear(): void {
    this.show(null, null);
  }
}
