// What a page that could not be drawn shows on its side of the spread: paper
// with one line saying so, at the size the page would have had, so the
// spread, the turn and zoom treat it like any other picture.

export const FAILED_PAGE_TEXT = "이 쪽을 그리지 못했어요";

const font = (size: number) => `500 ${size}px Pretendard, sans-serif`;

/**
 * Asks for the font's subsets the line needs: the page loads only the subsets
 * of characters it shows, and a canvas draws with what is loaded.
 */
export function loadFailedPageFont(fonts: FontFaceSet | undefined = globalThis.document?.fonts): void {
  fonts?.load(font(16), FAILED_PAGE_TEXT).catch(() => {});
}

/** A picture of the failed page, or null where the engine has no offscreen canvas. */
export function drawFailedPage(width: number, height: number): ImageBitmap | null {
  if (typeof OffscreenCanvas === "undefined" || !(width >= 1) || !(height >= 1)) return null;
  const canvas = new OffscreenCanvas(Math.round(width), Math.round(height));
  const context = canvas.getContext("2d", { alpha: false });
  if (!context) return null;
  context.fillStyle = "#fbf8f2";
  context.fillRect(0, 0, canvas.width, canvas.height);
  const size = Math.max(12, Math.round(canvas.height / 36));
  context.font = font(size);
  context.fillStyle = "#705c4c";
  context.textAlign = "center";
  context.textBaseline = "middle";
  context.fillText(FAILED_PAGE_TEXT, canvas.width / 2, canvas.height / 2, canvas.width * 0.9);
  return canvas.transferToImageBitmap();
}
