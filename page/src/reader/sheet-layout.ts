// Where the sheet sits in the book area: the largest box of the spread's shape
// that fits, fitted again whenever the area changes size. A zoomed view keeps
// its pan inside the new box. Trimmed pages differ in shape from page to page,
// so the sheet then takes the whole area and each page is fitted into its half
// against the spine (object-fit in reader.css).
import type { ReaderState } from "./reader-state";
import { fitSheet, pagesPerSpread } from "./spread";

export class SheetLayout {
  readonly #state: ReaderState;
  readonly #bookArea: HTMLElement;
  readonly #sheet: HTMLElement;
  readonly #moved: () => void;

  /** moved: called after every fit, for the zoom to re-clamp its pan. */
  constructor(state: ReaderState, bookArea: HTMLElement, sheet: HTMLElement, moved: () => void) {
    this.#state = state;
    this.#bookArea = bookArea;
    this.#sheet = sheet;
    this.#moved = moved;
    if (typeof ResizeObserver === "function") {
      new ResizeObserver(() => {
        if (state.isActive && state.hasDocument) this.fit();
      }).observe(bookArea);
    }
  }

  /** For a new layout: one page or two side by side, then fitted. */
  showLayout(): void {
    this.#sheet.classList.toggle("is-single", this.#state.isSinglePage);
    this.fit();
  }

  fit(): void {
    const state = this.#state;
    const doc = state.document;
    if (!doc) return;
    this.#place(doc.pageAspect * pagesPerSpread(state.geometry));
  }

  /** Before the book is open: the shape its record expects, for the kept picture. */
  fitShape(sheetAspect: number, isSingle: boolean): void {
    this.#sheet.classList.toggle("is-single", isSingle);
    this.#place(sheetAspect);
  }

  #place(sheetAspect: number): void {
    const state = this.#state;
    const area = this.#bookArea;
    const box = state.layout.isTrimmed
      ? fitSheet(area.clientWidth, area.clientHeight, area.clientWidth / Math.max(1, area.clientHeight))
      : fitSheet(area.clientWidth, area.clientHeight, sheetAspect);
    state.setSheetBox(box);
    const style = this.#sheet.style;
    style.left = `${box.left}px`;
    style.top = `${box.top}px`;
    style.width = `${box.width}px`;
    style.height = `${box.height}px`;
    this.#moved();
  }
}
