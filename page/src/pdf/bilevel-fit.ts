// A bilevel scan (one bit a pixel: CCITT, JBIG2, or plain bits; a grey image
// or an image mask) shrunk to the size it is drawn at, inside the PDF.js
// worker. PDF.js would otherwise spread every bit into a full-size RGBA canvas,
// once in the worker and again on the page: for a 600 dpi page that is a
// hundred megabytes or more and a second or more of work, only to be halved
// down to a screen's worth of pixels. Here each drawn pixel gets the share of
// dark bits under it (as grey, or as a mask's alpha), which is what PDF.js's
// own halving steps average to.
import type { PixelSize } from "./image-fit";

/** The worker-wide function PDF.js's edited image code calls (see worker-edits/image-fit-edits.ts). */
export const FIT_BILEVEL_HOOK = "leafwendFitBilevel";

/** Zero bits in each byte value. */
const ZEROS = new Uint8Array(256);
for (let value = 0; value < 256; value++) {
  let zeros = 0;
  for (let bit = 0; bit < 8; bit++) if (!(value & (1 << bit))) zeros++;
  ZEROS[value] = zeros;
}

/**
 * RGBA pixels of `target` size from rows of packed bits, first pixel in the
 * high bit, each row starting on a byte. A zero bit is dark, or a one bit when
 * inverted; bytes missing at the end count as ones, as PDF.js reads them. A
 * mask comes out black with the dark share as alpha; an image opaque, with
 * the dark share as its darkness. Each source pixel counts towards the target
 * pixel its centre falls in, so the picture is stretched over the target
 * exactly as it is drawn.
 */
export function fitBilevelPixels(
  bits: Uint8Array,
  width: number,
  height: number,
  inverted: boolean,
  target: PixelSize,
  asMask: boolean,
): Uint8ClampedArray<ArrayBuffer> {
  const columnTarget = centreMap(width, target.width);
  const rowTarget = centreMap(height, target.height);
  const rowBytes = (width + 7) >> 3;
  // Per byte of a row: the one target column all its pixels fall in, else -1.
  const byteTarget = new Int32Array(rowBytes);
  for (let b = 0; b < rowBytes; b++) {
    const first = b << 3;
    const last = Math.min(width, first + 8) - 1;
    byteTarget[b] = last - first === 7 && columnTarget[first] === columnTarget[last] ? columnTarget[first] : -1;
  }
  // Source pixels under each target pixel, per column and per row.
  const columnArea = new Uint32Array(target.width);
  for (let x = 0; x < width; x++) columnArea[columnTarget[x]]++;
  const rowArea = new Uint32Array(target.height);
  for (let y = 0; y < height; y++) rowArea[rowTarget[y]]++;

  // Zero bits under each target pixel of the current target row.
  const counts = new Uint32Array(target.width);
  const pixels = new Uint8ClampedArray(target.width * target.height * 4);
  const finishRow = (ty: number) => {
    const rowStart = ty * target.width * 4;
    for (let tx = 0; tx < target.width; tx++) {
      const area = columnArea[tx] * rowArea[ty];
      const dark = inverted ? area - counts[tx] : counts[tx];
      const level = area ? Math.round((255 * dark) / area) : 0;
      const at = rowStart + tx * 4;
      if (asMask) {
        pixels[at + 3] = level;
      } else {
        pixels[at] = pixels[at + 1] = pixels[at + 2] = 255 - level;
        pixels[at + 3] = 255;
      }
    }
    counts.fill(0);
  };
  for (let y = 0; y < height; y++) {
    let at = y * rowBytes;
    for (let b = 0; b < rowBytes; b++, at++) {
      const value = at < bits.length ? bits[at] : 255;
      if (value === 255) continue;
      const whole = byteTarget[b];
      if (whole >= 0) {
        counts[whole] += ZEROS[value];
        continue;
      }
      const first = b << 3;
      const end = Math.min(8, width - first);
      for (let bit = 0; bit < end; bit++) if (!((value >> (7 - bit)) & 1)) counts[columnTarget[first + bit]]++;
    }
    if (y === height - 1 || rowTarget[y + 1] !== rowTarget[y]) finishRow(rowTarget[y]);
  }
  return pixels;
}

/** For each of size source pixels, the target pixel (of count) its centre falls in. */
function centreMap(size: number, count: number): Uint32Array {
  const map = new Uint32Array(size);
  for (let i = 0; i < size; i++) map[i] = Math.min(count - 1, Math.floor(((i + 0.5) * count) / size));
  return map;
}
