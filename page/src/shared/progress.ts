// How far into a book a page is: shared by the library's cards and its records.

/** 0 on the first page, 1 on the last; a one-page book is always complete. */
export function progressRatio(pageCount: number, page: number): number {
  if (pageCount <= 1) return pageCount === 1 ? 1 : 0;
  return Math.min(1, Math.max(0, page / (pageCount - 1)));
}
