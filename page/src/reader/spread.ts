// Pure arithmetic of spreads: which pages face each other, labels,
// fitting the sheet into the reading area and keeping a zoomed sheet in view.

export interface SpreadGeometry {
  pageCount: number;
  /** One page per spread: the one-page setting, or a landscape book. */
  isSinglePage: boolean;
  /** Page 1 stands alone; means nothing one page at a time. */
  isCoverSingle: boolean;
  /** A spread's first page on the right, a lone page on the left. */
  isRightToLeft?: boolean;
  /** 1-based numbers of pages that stand alone, sorted; any outside 2..pageCount mean nothing. */
  lonePages?: readonly number[];
}

/** Page indexes of one spread; -1 marks an empty side. */
export interface PagePair {
  left: number;
  right: number;
}

/** A box in CSS pixels, relative to the area it was fitted into. */
export interface SheetBox {
  left: number;
  top: number;
  width: number;
  height: number;
}

export const NO_PAGE = -1;

export function pagesPerSpread(geometry: SpreadGeometry): 1 | 2 {
  return geometry.isSinglePage ? 1 : 2;
}

/** 1 when page 0 stands alone; the setting means nothing one page at a time. */
export function coverOffset(geometry: SpreadGeometry): 0 | 1 {
  return geometry.isCoverSingle && !geometry.isSinglePage ? 1 : 0;
}

/**
 * Where each spread starts, for two-page books: the pages are cut into runs at
 * every lone page, each lone page is a spread of its own, and within a run the
 * pages pair up in order.
 */
interface SpreadPlan {
  /** First page index of each spread, ascending. */
  starts: Int32Array;
  /** Per page index: 1 when the page stands alone by choice (lone cover included). */
  lone: Uint8Array;
}

function buildPlan(pageCount: number, isCoverSingle: boolean, lonePages: readonly number[]): SpreadPlan {
  const lone = new Uint8Array(pageCount);
  if (isCoverSingle && pageCount > 0) lone[0] = 1;
  for (const page of lonePages) {
    if (Number.isInteger(page) && page >= 2 && page <= pageCount) lone[page - 1] = 1;
  }
  const starts: number[] = [];
  for (let page = 0; page < pageCount; ) {
    starts.push(page);
    const pairs = page + 1 < pageCount && lone[page] === 0 && lone[page + 1] === 0;
    page += pairs ? 2 : 1;
  }
  return { starts: Int32Array.from(starts), lone };
}

// The reader asks many times about one layout and keeps its lone-page list
// while the layout stands, so the last plan is kept, keyed on that list.
let lastPlan: { pageCount: number; isCoverSingle: boolean; lonePages: readonly number[] | undefined; plan: SpreadPlan } | null = null;

function planOf(geometry: SpreadGeometry): SpreadPlan {
  const pageCount = Math.max(0, geometry.pageCount);
  const isCoverSingle = coverOffset(geometry) === 1;
  const { lonePages } = geometry;
  const memo = lastPlan;
  if (memo && memo.pageCount === pageCount && memo.isCoverSingle === isCoverSingle && memo.lonePages === lonePages) return memo.plan;
  const plan = buildPlan(pageCount, isCoverSingle, lonePages ?? []);
  lastPlan = { pageCount, isCoverSingle, lonePages, plan };
  return plan;
}

export function spreadCount(geometry: SpreadGeometry): number {
  if (geometry.pageCount <= 0) return 0;
  return geometry.isSinglePage ? geometry.pageCount : planOf(geometry).starts.length;
}

/** The pages of a spread by number, lower first; null past either end. */
function pagesInSpread(geometry: SpreadGeometry, spread: number): { first: number; second: number } | null {
  if (!Number.isInteger(spread) || spread < 0 || spread >= spreadCount(geometry)) return null;
  if (geometry.isSinglePage) return { first: spread, second: NO_PAGE };
  const { starts } = planOf(geometry);
  const first = starts[spread];
  const end = spread + 1 < starts.length ? starts[spread + 1] : geometry.pageCount;
  return { first, second: end - first === 2 ? first + 1 : NO_PAGE };
}

export function pagesOfSpread(geometry: SpreadGeometry, spread: number): PagePair {
  const pages = pagesInSpread(geometry, spread);
  if (pages === null) return { left: NO_PAGE, right: NO_PAGE };
  const { first, second } = pages;
  const rtl = geometry.isRightToLeft === true;
  if (geometry.isSinglePage) return { left: first, right: NO_PAGE };
  if (second !== NO_PAGE) return rtl ? { left: second, right: first } : { left: first, right: second };
  // A page alone by choice sits where a lone cover does; one left over at a run's end, where a first page does.
  const onRight = planOf(geometry).lone[first] === 1 ? !rtl : rtl;
  return onRight ? { left: NO_PAGE, right: first } : { left: first, right: NO_PAGE };
}

/** Not clamped: a page past the end gives a spread past the end. */
export function spreadOfPage(geometry: SpreadGeometry, page: number): number {
  const count = spreadCount(geometry);
  if (count === 0 || page <= 0) return 0;
  if (geometry.isSinglePage) return Math.floor(page);
  const { starts } = planOf(geometry);
  const last = count - 1;
  if (page >= geometry.pageCount) return last + Math.floor((page - starts[last]) / 2);
  // The last spread starting at or before the page.
  let low = 0;
  let high = last;
  while (low < high) {
    const middle = (low + high + 1) >> 1;
    if (starts[middle] <= page) low = middle;
    else high = middle - 1;
  }
  return low;
}

export function clampSpread(geometry: SpreadGeometry, spread: number): number {
  return Math.min(Math.max(0, spread), Math.max(0, spreadCount(geometry) - 1));
}

/** The page remembered as the reading position of a spread: its lower-numbered one. */
export function firstPageOfSpread(geometry: SpreadGeometry, spread: number): number {
  return pagesInSpread(geometry, spread)?.first ?? 0;
}

/** Pages in number order whichever way the book reads: "4-5 / 397쪽", a page alone "10 / 397쪽". */
export function spreadLabel(geometry: SpreadGeometry, spread: number): string {
  const n = geometry.pageCount;
  const pages = pagesInSpread(geometry, spread);
  if (pages === null) return `0 / ${n}쪽`;
  const { first, second } = pages;
  return second !== NO_PAGE ? `${first + 1}-${second + 1} / ${n}쪽` : `${first + 1} / ${n}쪽`;
}

/** Whether the spread's first page stands alone by choice: the lone cover, or one of the lone pages. */
export function startsAlone(geometry: SpreadGeometry, spread: number): boolean {
  const pages = pagesInSpread(geometry, spread);
  if (pages === null || geometry.isSinglePage) return false;
  return planOf(geometry).lone[pages.first] === 1;
}

/**
 * "Pair again from this page": the spread's first page starts standing alone,
 * so the pages after it pair one later, or stops standing alone. On page 1 that
 * is the cover setting. Null one page at a time, or with no room for another
 * lone page.
 */
export function shiftPairing(
  geometry: SpreadGeometry,
  spread: number,
  maxLonePages: number,
): { isCoverSingle: boolean } | { lonePages: number[] } | null {
  const pages = pagesInSpread(geometry, spread);
  if (pages === null || geometry.isSinglePage) return null;
  if (pages.first === 0) return { isCoverSingle: !geometry.isCoverSingle };
  const number = pages.first + 1;
  const current = geometry.lonePages ?? [];
  if (current.includes(number)) return { lonePages: current.filter((page) => page !== number) };
  if (current.length >= maxLonePages) return null;
  return { lonePages: [...current, number].sort((a, b) => a - b) };
}

/** The largest box of the given aspect (width over height) that fits, centred both ways. */
export function fitSheet(areaWidth: number, areaHeight: number, aspect: number): SheetBox {
  if (!(areaWidth > 0) || !(areaHeight > 0) || !(aspect > 0)) return { left: 0, top: 0, width: 0, height: 0 };
  const width = Math.min(areaWidth, areaHeight * aspect);
  const height = width / aspect;
  return { left: (areaWidth - width) / 2, top: (areaHeight - height) / 2, width, height };
}

/**
 * Offset along one axis for the transform "translate by offset, then scale by
 * zoom": a sheet smaller than the view is centred, a larger one always covers it.
 */
export function clampPan(offset: number, boxStart: number, boxSize: number, viewSize: number, zoom: number): number {
  const scaledStart = boxStart * zoom;
  const scaledSize = boxSize * zoom;
  if (scaledSize <= viewSize) return (viewSize - scaledSize) / 2 - scaledStart;
  return Math.min(Math.max(offset, viewSize - scaledSize - scaledStart), -scaledStart);
}
