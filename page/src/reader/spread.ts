// Pure arithmetic of spreads: which pages face each other, labels,
// fitting the sheet into the reading area and keeping a zoomed sheet in view.

export interface SpreadGeometry {
  pageCount: number;
  isSinglePage: boolean;
  isCoverSingle: boolean;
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

/** 1 when page 0 stands alone on the right; the setting means nothing one page at a time. */
export function coverOffset(geometry: SpreadGeometry): 0 | 1 {
  return geometry.isCoverSingle && !geometry.isSinglePage ? 1 : 0;
}

export function spreadCount(geometry: SpreadGeometry): number {
  const n = geometry.pageCount;
  if (n <= 0) return 0;
  const per = pagesPerSpread(geometry);
  return Math.floor((n + coverOffset(geometry) + per - 1) / per);
}

function isValidPage(geometry: SpreadGeometry, page: number): boolean {
  return page >= 0 && page < geometry.pageCount;
}

export function pagesOfSpread(geometry: SpreadGeometry, spread: number): PagePair {
  const first = spread * pagesPerSpread(geometry) - coverOffset(geometry);
  const second = geometry.isSinglePage ? NO_PAGE : first + 1;
  return {
    left: isValidPage(geometry, first) ? first : NO_PAGE,
    right: isValidPage(geometry, second) ? second : NO_PAGE,
  };
}

/** Not clamped: a page past the end gives a spread past the end. */
export function spreadOfPage(geometry: SpreadGeometry, page: number): number {
  return Math.floor((page + coverOffset(geometry)) / pagesPerSpread(geometry));
}

export function clampSpread(geometry: SpreadGeometry, spread: number): number {
  return Math.min(Math.max(0, spread), Math.max(0, spreadCount(geometry) - 1));
}

/** The page remembered as the reading position of a spread. */
export function firstPageOfSpread(geometry: SpreadGeometry, spread: number): number {
  const { left, right } = pagesOfSpread(geometry, spread);
  return left !== NO_PAGE ? left : Math.max(0, right);
}

export function spreadLabel(geometry: SpreadGeometry, spread: number): string {
  const { left, right } = pagesOfSpread(geometry, spread);
  const n = geometry.pageCount;
  if (left !== NO_PAGE && right !== NO_PAGE) return `${left + 1}-${right + 1} / ${n}쪽`;
  const page = left !== NO_PAGE ? left : right;
  return `${page + 1} / ${n}쪽`;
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
