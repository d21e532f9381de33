// How large a page's image needs decoding. A scan is usually several times
// larger than the page drawn on screen, and every full-size copy of it costs
// time; the worker decodes it straight to the size PDF.js would scale it down
// to for the largest render in flight, never below what it covers there.

/** The message the page sends the PDF.js worker: device pixels per PDF unit of the largest render in flight. */
export const RENDER_SCALE_MESSAGE = "leafwendRenderScale";

/**
 * The worker-wide function PDF.js's edited image code asks for the size to
 * make a colour or grey image at (see worker-edits/image-fit-edits.ts).
 */
export const FIT_IMAGE_HOOK = "leafwendFitImage";

/**
 * The worker-wide function PDF.js's edited image code asks for the host's
 * pixels of a JPEG it would otherwise decode itself, at least the size given
 * (see worker-edits/image-fit-edits.ts); it gives null when there are none.
 */
export const HOST_JPEG_HOOK = "leafwendHostJpeg";

/**
 * The worker-wide function PDF.js's edited image code asks to write a Flate
 * image, averaged down by the host with its soft mask when it has one, into
 * its RGBA (see worker-edits/image-fit-edits.ts); it gives true when it did.
 */
export const HOST_FLATE_HOOK = "leafwendHostFlate";

/**
 * The worker-wide function PDF.js's edited JPEG 2000 code asks how many times
 * to halve an image while decoding it (see worker-edits/image-fit-edits.ts).
 */
export const REDUCE_JPX_HOOK = "leafwendReduceJpx";

/**
 * Images smaller than this stay PDF.js's: making them whole is cheap, and
 * PDF.js keeps them for every later drawing on the page (a small mask may be
 * drawn hundreds of times), while a shrunk one is made again for each.
 */
export const MIN_FIT_PIXELS = 1 << 20;

/** Device pixels per PDF unit of a viewport transform (the larger axis, whatever the rotation). */
export function pixelsPerUnit(transform: ArrayLike<number>): number {
  return Math.max(Math.hypot(transform[0], transform[1]), Math.hypot(transform[2], transform[3]));
}

export interface PixelSize {
  width: number;
  height: number;
}

/**
 * The size to decode an image at, given the transform that places it on the
 * page (PDF units per image side) and the largest render's pixels per unit;
 * null where it must stay whole. It is the size PDF.js's canvas code would
 * itself halve the image down to before drawing it (each side halved while it
 * is more than twice what it covers), so the picture stays PDF.js's own and no
 * side falls below the pixels it covers. A turned or skewed image PDF.js
 * measures by the columns of the inverse transform, one for each side; which
 * column goes with which side depends on the page's rotation, which is not
 * known here, so both sides take the smaller measure: never smaller than
 * PDF.js's own halving, which does the rest.
 */
export function fittedSize(
  ctm: ArrayLike<number>,
  scale: number,
  frameWidth: number,
  frameHeight: number,
): PixelSize | null {
  if (!(scale > 0) || !Number.isFinite(scale) || !(frameWidth >= 1) || !(frameHeight >= 1)) return null;
  const [a, b, c, d] = [ctm[0], ctm[1], ctm[2], ctm[3]];
  let widthScale: number;
  let heightScale: number;
  if (b === 0 && c === 0) {
    if (!(Math.abs(a) > 0) || !(Math.abs(d) > 0)) return null;
    widthScale = frameWidth / (Math.abs(a) * scale);
    heightScale = frameHeight / (Math.abs(d) * scale);
  } else {
    const det = Math.abs(a * d - b * c);
    if (!(det > 0)) return null;
    widthScale = heightScale = Math.min(Math.hypot(frameWidth * d, frameHeight * b), Math.hypot(frameWidth * c, frameHeight * a)) / (det * scale);
  }
  if (!Number.isFinite(widthScale) || !Number.isFinite(heightScale)) return null;
  let width = frameWidth;
  let height = frameHeight;
  // The steps of PDF.js's canvas code (_scaleImage), on the sizes alone.
  while ((widthScale > 2 && width > 1) || (heightScale > 2 && height > 1)) {
    if (widthScale > 2 && width > 1) {
      const half = Math.ceil(width / 2);
      widthScale /= width / half;
      width = half;
    }
    if (heightScale > 2 && height > 1) {
      const half = Math.ceil(height / 2);
      heightScale /= height / half;
      height = half;
    }
  }
  return width < frameWidth || height < frameHeight ? { width, height } : null;
}

/**
 * How many times a JPEG 2000 decode may halve the whole image (it halves both
 * sides alike, each rounded up, as PDF.js's halving does) without going below
 * the fitted size on either side.
 */
export function halvingsTo(whole: PixelSize, fitted: PixelSize): number {
  let halvings = 0;
  let { width, height } = whole;
  while (width > 1 && height > 1 && Math.ceil(width / 2) >= fitted.width && Math.ceil(height / 2) >= fitted.height) {
    width = Math.ceil(width / 2);
    height = Math.ceil(height / 2);
    halvings += 1;
  }
  return halvings;
}
