// The only two ways pictures reach the reader's canvases, and the spread's
// pair of page canvases. Contexts are opaque: pages have no transparency, and
// an opaque canvas composites faster.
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

export type Side = "left" | "right";

/** The spread's two page canvases. */
export class SpreadCanvases {
  readonly left: HTMLCanvasElement;
  readonly right: HTMLCanvasElement;

  constructor(left: HTMLCanvasElement, right: HTMLCanvasElement) {
    this.left = left;
    this.right = right;
  }

  draw(side: Side, picture: Picture): void {
    drawBitmap(side === "left" ? this.left : this.right, picture);
  }

  show(left: Picture, right: Picture): void {
    drawBitmap(this.left, left);
    drawBitmap(this.right, right);
  }

  clear(): void {
    this.show(null, null);
  }
}
