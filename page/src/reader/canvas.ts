// The only two ways pictures reach the reader's canvases. Contexts are opaque:
// pages have no transparency, and an opaque canvas composites faster.
import type { Picture } from "./bitmap-cache";

function opaqueContext(canvas: HTMLCanvasElement): CanvasRenderingContext2D | null {
  return canvas.getContext("2d", { alpha: false });
}

/** No picture, or a closed one (width 0), empties the canvas. */
export function drawBitmap(canvas: HTMLCanvasElement, bitmap: Picture): void {
  if (!bitmap || bitmap.width === 0) {
    canvas.width = 0;
    canvas.height = 0;
    canvas.classList.remove("has-image");
    return;
  }
  canvas.width = bitmap.width;
  canvas.height = bitmap.height;
  opaqueContext(canvas)?.drawImage(bitmap, 0, 0);
  canvas.classList.add("has-image");
}

export function copyCanvas(target: HTMLCanvasElement, source: HTMLCanvasElement): void {
  target.width = source.width;
  target.height = source.height;
  if (source.width > 0 && source.height > 0) opaqueContext(target)?.drawImage(source, 0, 0);
  target.classList.toggle("has-image", source.width > 0);
}
