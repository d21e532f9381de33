// The pieces the library screen is built from: cover frames, progress bars,
// the remove icon, and the values they show. No state, no callbacks.
import { progressRatio } from "../shared/progress";
import type { Book } from "../shared/library-document";

/** Width over height of a cover frame until the book's page shape is known. */
export const DEFAULT_COVER_ASPECT = 0.72;

const SVG = "http://www.w3.org/2000/svg";

export function element<K extends keyof HTMLElementTagNameMap>(
  tag: K,
  className: string,
  text?: string,
): HTMLElementTagNameMap[K] {
  const made = document.createElement(tag);
  made.className = className;
  if (text !== undefined) made.textContent = text;
  return made;
}

export function button(className: string, text?: string): HTMLButtonElement {
  const made = element("button", className, text);
  made.type = "button";
  return made;
}

/** A stored shape that no frame could take (0, negative) counts as unknown. */
export function coverAspect(book: Book): number {
  const aspect = book.pageAspect;
  return aspect !== null && Number.isFinite(aspect) && aspect > 0 ? aspect : DEFAULT_COVER_ASPECT;
}

/** The frame has the page's shape before any picture arrives. */
export function coverFrame(book: Book): HTMLSpanElement {
  const frame = element("span", "cover");
  frame.style.aspectRatio = String(coverAspect(book));
  return frame;
}

/** Unrounded percentage; a book opened once shows at least a sliver. */
export function progressWidth(book: Book): number {
  let fraction = 0;
  if (book.finishedAt !== null) fraction = 1;
  else if (book.pageCount !== null && book.pageCount !== 0) fraction = progressRatio(book.pageCount, book.lastPage);
  return book.lastOpenedAt !== null || book.finishedAt !== null ? Math.max(fraction * 100, 2) : 0;
}

export function progressBar(book: Book): HTMLSpanElement {
  const bar = element("span", "progress");
  bar.setAttribute("aria-hidden", "true");
  const fill = element("span", "progress-fill");
  fill.style.width = `${progressWidth(book)}%`;
  bar.append(fill);
  return bar;
}

export function removeIcon(): SVGSVGElement {
  const icon = document.createElementNS(SVG, "svg");
  icon.setAttribute("viewBox", "0 0 16 16");
  icon.setAttribute("aria-hidden", "true");
  const cross = document.createElementNS(SVG, "path");
  cross.setAttribute("d", "M4 4l8 8M12 4l-8 8");
  icon.append(cross);
  return icon;
}

/** The first whole character, never half of a surrogate pair. */
export function initialOf(title: string): string {
  const first = title.codePointAt(0);
  return first === undefined ? "" : String.fromCodePoint(first);
}

/** Everything a card is built from: equal signatures give equal cards. */
export function cardSignature(book: Book): string {
  return JSON.stringify([
    book.path,
    book.title,
    book.pageAspect,
    book.pageCount,
    book.lastPage,
    book.lastOpenedAt,
    book.finishedAt,
  ]);
}
