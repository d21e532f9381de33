// What the book grid needs to know of the live page: its width and spacing,
// and which band of it the reader can see.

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
    if (overflowY === "auto" || overflowY === "scroll") return parent;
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
