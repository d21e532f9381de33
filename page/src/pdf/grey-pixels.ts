// A page's pixels for recognition: the size to draw it at (about 300 dpi for
// the page's own size, within a pixel budget) and its grey values.

/** Recognition reads print best at about this resolution. */
export const RECOGNITION_DPI = 300;
/** A page is drawn with no more pixels than this, whatever its size. */
export const MAX_RECOGNITION_PIXELS = 12_000_000;
/** The host takes no side longer than this. */
export const MAX_RECOGNITION_SIDE = 32767;

/** One grey value per pixel, rows top to bottom. */
export interface GreyPage {
  pixels: Uint8Array;
  width: number;
  height: number;
}

export interface PixelSize {
  width: number;
  height: number;
}

/** The pixel size for a page `width` × `height` points (1/72 inch) at its drawn rotation. */
export function recognitionSize(width: number, height: number): PixelSize {
  if (!(width > 0) || !(height > 0)) return { width: 1, height: 1 };
  const perPoint = Math.min(
    RECOGNITION_DPI / 72,
    Math.sqrt(MAX_RECOGNITION_PIXELS / (width * height)),
    MAX_RECOGNITION_SIDE / width,
    MAX_RECOGNITION_SIDE / height,
  );
  return {
    width: Math.max(1, Math.min(MAX_RECOGNITION_SIDE, Math.floor(width * perPoint))),
    height: Math.max(1, Math.min(MAX_RECOGNITION_SIDE, Math.floor(height * perPoint))),
  };
}

/**
 * One grey value per pixel from RGBA (Rec. 601 luma, over white where
 * transparent), written into `grey` from `at` on; a new array by default.
 */
export function greyOf(rgba: Uint8ClampedArray | Uint8Array, pixelCount: number, grey = new Uint8Array(pixelCount), at = 0): Uint8Array {
  for (let i = 0, j = 0; i < pixelCount; i++, j += 4) {
    const alpha = rgba[j + 3];
    const luma = (rgba[j] * 299 + rgba[j + 1] * 587 + rgba[j + 2] * 114) / 1000;
    grey[at + i] = Math.round((luma * alpha + 255 * (255 - alpha)) / 255);
  }
  return grey;
}

/**
 * Lets the memory of bytes nobody reads any more go now: a page's worth of
 * pixels otherwise stays until the engine collects, which under recognition's
 * pace was several pages behind. The bytes read as empty after.
 */
export function releaseBytes(bytes: ArrayBufferView): void {
  const buffer = bytes.buffer as ArrayBuffer & { transfer?: (length: number) => ArrayBuffer };
  if (buffer instanceof ArrayBuffer && typeof buffer.transfer === "function" && !isDetached(buffer)) buffer.transfer(0);
}

function isDetached(buffer: ArrayBuffer): boolean {
  return (buffer as ArrayBuffer & { detached?: boolean }).detached === true;
}
