// The only ways pictures reach the reader's canvases (a page's render, a copy,
// a share of the book's kept picture), and the spread's pair of page canvases. Contexts are opaque: pages have no transparency, and
// an opaque canvas composites faster.
import { isFailurePicture, pageShownBy, type Picture } from "./bitmap-cache";
import { FAILED_PAGE_TEXT } from "./failed-page";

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

/** No picture, or a closed one (width 0), empties the canvas. */
export function drawBitmap(canvas: HTMLCanvasElement, bitmap: Picture): void {
  if (!bitmap || bitmap.width === 0) {
    canvas.width = 0;
    canvas.height = 0;
    canvas.classList.remove("has-image");
    markPage(canvas, undefined);
    return;
  }
  canvas.width = bitmap.width;
  canvas.height = bitmap.height;
  opaqueContext(canvas)?.drawImage(bitmap, 0, 0);
  canvas.classList.add("has-image");
  const page = pageShownBy(bitmap);
  markPage(canvas, page === undefined ? undefined : String(page + 1), isFailurePicture(bitmap));
}

export function copyCanvas(target: HTMLCanvasElement, source: HTMLCanvasElement): void {
  target.width = source.width;
  target.height = source.height;
  if (source.width > 0 && source.height > 0) opaqueContext(target)?.drawImage(source, 0, 0);
  target.classList.toggle("has-image", source.width > 0);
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
