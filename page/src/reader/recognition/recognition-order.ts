// Which page recognition takes next: the pages around the reader's position
// first (the one in view, then forward before back), then the rest of the
// book from its start. Pure.

/** Pages this far either side of the reader's position go before the rest. */
export const NEAR_PAGES = 6;

/** The next page `open` says still needs work; -1 when none does. */
export function nextPage(pageCount: number, around: number, open: (page: number) => boolean, near = NEAR_PAGES): number {
  const at = Math.min(Math.max(0, Math.floor(around)), pageCount - 1);
  for (let distance = 0; distance <= near; distance++) {
    for (const page of distance === 0 ? [at] : [at + distance, at - distance]) {
      if (page >= 0 && page < pageCount && open(page)) return page;
    }
  }
  for (let page = 0; page < pageCount; page++) if (open(page)) return page;
  return -1;
}
