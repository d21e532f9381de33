// A generated scan with known margins: grey paper, lines of dark "text" in a
// box that sits further right on even pages than on odd ones, as a scanner
// leaves a book's alternating margins. Used by trim-night.test.mjs and
// tests/bench/trim-night.mjs.
import { fullPageImage, makePdf } from "./fixtures-pdf.mjs";

/** The page in points and its image in pixels; the text box as fractions of the page. */
export const SCAN = {
  width: 400,
  height: 600,
  pixels: { width: 800, height: 1200 },
  top: 0.12,
  bottom: 0.88,
  /** [left, right] of the text on odd (1, 3, …) and even pages. */
  odd: [0.15, 0.75],
  even: [0.25, 0.85],
  paper: 236,
  ink: 30,
  /** Lines of text: this many rows of ink, then a gap, in image pixels. */
  line: 14,
  pitch: 24,
};

/** One page's grey image: lines of ink inside the box, the last line ending at its bottom. */
function scanImage(name, [left, right]) {
  const { width, height } = SCAN.pixels;
  const grey = Buffer.alloc(width * height, SCAN.paper);
  const x0 = Math.round(left * width);
  const x1 = Math.round(right * width);
  const y0 = Math.round(SCAN.top * height);
  const y1 = Math.round(SCAN.bottom * height);
  for (let y = y0; y < y1; y++) {
    if ((y - y0) % SCAN.pitch < SCAN.line || y >= y1 - SCAN.line) grey.fill(SCAN.ink, y * width + x0, y * width + x1);
  }
  return { name, width, height, grey };
}

/** A book of `pageCount` such pages. */
export function trimScan(pageCount = 8) {
  const odd = scanImage("Odd", SCAN.odd);
  const even = scanImage("Even", SCAN.even);
  const pages = Array.from({ length: pageCount }, (_, i) => {
    const image = i % 2 === 0 ? odd : even;
    return { width: SCAN.width, height: SCAN.height, content: fullPageImage(image.name, SCAN.width, SCAN.height), images: [image] };
  });
  return makePdf({ pages });
}

/**
 * Page-side script: given a screenshot (base64 PNG) and a box of the page in
 * CSS pixels, the luma of every pixel of the box, row by row, so the test can
 * look at what is on screen, filters included.
 */
export const SCREEN_LUMA = `async (png, box) => {
  const bytes = Uint8Array.from(atob(png), (c) => c.charCodeAt(0));
  const bitmap = await createImageBitmap(new Blob([bytes], { type: "image/png" }));
  const scale = bitmap.width / window.innerWidth;
  const width = Math.round(box.width), height = Math.round(box.height);
  const canvas = new OffscreenCanvas(width, height);
  const context = canvas.getContext("2d");
  context.drawImage(bitmap, box.x * scale, box.y * scale, box.width * scale, box.height * scale, 0, 0, width, height);
  const data = context.getImageData(0, 0, width, height).data;
  const luma = [];
  for (let i = 0; i < data.length; i += 4) luma.push(Math.round(0.2126 * data[i] + 0.7152 * data[i + 1] + 0.0722 * data[i + 2]));
  return { width, height, luma };
}`;

/** The box of the pixels darker than `below` in a luma grid, within columns [from, to). */
export function inkBox({ width, height, luma }, { below = 128, columns = [0, width] } = {}) {
  let left = Infinity, right = -Infinity, top = Infinity, bottom = -Infinity, count = 0;
  for (let y = 0; y < height; y++) {
    for (let x = columns[0]; x < columns[1]; x++) {
      if (luma[y * width + x] >= below) continue;
      count += 1;
      left = Math.min(left, x);
      right = Math.max(right, x + 1);
      top = Math.min(top, y);
      bottom = Math.max(bottom, y + 1);
    }
  }
  return count === 0 ? null : { left, right, top, bottom, count };
}
