// A thumbnail made from the reader's own render of the page when the bitmap
// cache holds one: scaling a picture already made is far cheaper than asking
// PDF.js to decode a scan again, and the pages around the reader's place are
// the ones the overview opens on.
import { isFailurePicture, type Picture } from "./bitmap-cache";

export interface PixelSize {
  width: number;
  height: number;
}

/** Scales a picture to a new bitmap of the given size; the caller owns it. */
export type ScalePicture = (picture: ImageBitmap, size: PixelSize) => Promise<ImageBitmap>;

/**
 * The size of a thumbnail `height` pixels tall cut from a picture of this
 * size; null when the picture is too small to give one without enlarging it.
 */
export function thumbnailSize(picture: PixelSize, height: number): PixelSize | null {
  if (!(height >= 1) || !(picture.width >= 1) || !(picture.height >= height)) return null;
  const rows = Math.floor(height);
  return { width: Math.max(1, Math.floor((picture.width * rows) / picture.height)), height: rows };
}

/**
 * A thumbnail scaled from the cache's entry for the page; null when there is
 * none to use (no entry, a failed page, too small, or closed meanwhile by the
 * cache), and the caller renders the page instead. The overview asks once
 * the cache is idle, so an entry is a finished picture by then.
 */
export async function cachedThumbnail(
  entry: Promise<Picture> | undefined,
  height: number,
  scale: ScalePicture,
): Promise<Picture> {
  if (!entry) return null;
  const picture = await entry;
  if (!picture || isFailurePicture(picture)) return null;
  const size = thumbnailSize(picture, height);
  if (!size) return null;
  try {
    return await scale(picture, size);
  } catch {
    return null;
  }
}

/** The engine's own scaling, averaging like a render's halving steps. */
export const scaleWithEngine: ScalePicture = (picture, size) =>
  createImageBitmap(picture, { resizeWidth: size.width, resizeHeight: size.height, resizeQuality: "medium" });
