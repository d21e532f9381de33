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

/** One grey value per pixel from RGBA (Rec. 601 luma, over white where transparent). */
export function greyOf(rgba: Uint8ClampedArray | Uint8Array, pixelCount: number): Uint8Array {
  const grey = new Uint8Array(pixelCount);
  for (let i = 0, j = 0; i < pixelCount; i++, j += 4) {
    const alpha = rgba[j + 3];
    const luma = (rgba[j] * 299 + rgba[j + 1] * 587 + rgba[j + 2] * 114) / 1000;
    grey[i] = Math.round((luma * alpha + 255 * (255 - alpha)) / 255);
  }
  return grey;
}
