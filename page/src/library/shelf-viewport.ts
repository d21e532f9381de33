// What the book grid needs to know of the live page: its width and spacing,
// which band of it the reader can see, and when that may have changed.

export interface ShelfMeasure {
  width: number;
  minCardWidth: number;
  columnGap: number;
  rowGap: number;
  /** The visible band, measured from the grid's top edge. */
  viewTop: number;
  viewBottom: number;
}

/** The nearest ancestor that scrolls its content, or none (the window). */
export function scrollContainerOf(element: Element): HTMLElement | null {
  for (let parent = element.parentElement; parent !== null; parent = parent.parentElement) {
    const { overflowY } = getComputedStyle(parent);
    if (overflowY === "auto" || overflowY === "scroll" || parent.hasAttribute("data-scroll-view")) return parent;
  }
  return null;
}

function pixels(value: string, fallback: number): number {
  const number = parseFloat(value);
  return Number.isFinite(number) ? number : fallback;
}

/** Reads only; call it before changing the grid in the same frame. */
export function measureShelf(grid: HTMLElement, scroller: HTMLElement | null): ShelfMeasure {
  const style = getComputedStyle(grid);
  const gridTop = grid.getBoundingClientRect().top;
  const viewTop = (scroller?.getBoundingClientRect().top ?? 0) - gridTop;
  const viewHeight = scroller?.clientHeight ?? window.innerHeight;
  return {
    width: grid.clientWidth - pixels(style.paddingLeft, 0) - pixels(style.paddingRight, 0),
    minCardWidth: pixels(style.getPropertyValue("--cover-card"), 148),
    columnGap: pixels(style.columnGap, 0),
    rowGap: pixels(style.rowGap, 0),
    viewTop,
    viewBottom: viewTop + viewHeight,
  };
}

/** How the grid learns its size and when to look again; tests give their own. */
export interface ShelfGeometry {
  measure(grid: HTMLElement): ShelfMeasure;
  /** Height of a card without its cover: progress bar, title and label. */
  textHeight(card: HTMLElement, frame: HTMLElement): number;
  /** Calls onMove when the visible band or the grid's size may have changed. */
  watch(grid: HTMLElement, onMove: () => void): void;
}

export const pageGeometry: ShelfGeometry = {
  measure: (grid) => measureShelf(grid, scrollContainerOf(grid)),
  textHeight: (card, frame) => card.getBoundingClientRect().height - frame.getBoundingClientRect().height,
  watch(grid, onMove) {
    // At most once a frame, after the scroll or resize has been laid out.
    let requested = false;
    const soon = () => {
      if (requested) return;
      requested = true;
      requestAnimationFrame(() => {
        requested = false;
        onMove();
      });
    };
    const scroller = scrollContainerOf(grid);
    (scroller ?? window).addEventListener("scroll", soon, { passive: true });
    if (typeof ResizeObserver === "function") {
      // Its first report is the size it found when observing began, which the
      // grid was placed at: no move. Counted as one, with the first placement
      // it made a slow start look like a scroll, and covers waited a second.
      let first = true;
      new ResizeObserver(() => {
        if (first) first = false;
        else soon();
      }).observe(scroller ?? grid);
    }
  },
};
