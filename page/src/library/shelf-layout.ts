// Where each row of the book grid lies, worked out without laying the cards
// out, so the screen builds only the rows near the visible part of a shelf of
// any length. Cards of one row share its height: the tallest cover plus the
// text block, which the style sheet keeps the same for every card.

export interface ShelfColumns {
  columns: number;
  cardWidth: number;
}

export interface ShelfRows {
  columns: number;
  /** Top of each row from the grid's content top, gaps included. */
  tops: number[];
  heights: number[];
  /** Height of all rows with the gaps between them. */
  total: number;
}

/** The rows [first, last] to build; last < first when there are none. */
export interface RowRange {
  first: number;
  last: number;
}

/** As the grid's repeat(auto-fill, minmax(min, 1fr)) divides its width. */
export function columnsFor(width: number, minCardWidth: number, columnGap: number): ShelfColumns {
  const columns = Math.max(1, Math.floor((width + columnGap) / (minCardWidth + columnGap)));
  return { columns, cardWidth: Math.max(0, (width - (columns - 1) * columnGap) / columns) };
}

/** aspects: width over height of each card's cover, in display order. */
export function layoutRows(
  aspects: readonly number[],
  { columns, cardWidth }: ShelfColumns,
  textHeight: number,
  rowGap: number,
): ShelfRows {
  const tops: number[] = [];
  const heights: number[] = [];
  let top = 0;
  for (let start = 0; start < aspects.length; start += columns) {
    let cover = 0;
    for (let i = start; i < Math.min(start + columns, aspects.length); i++) cover = Math.max(cover, cardWidth / aspects[i]);
    if (tops.length > 0) top += rowGap;
    tops.push(top);
    heights.push(cover + textHeight);
    top += cover + textHeight;
  }
  return { columns, tops, heights, total: top };
}

/** Rows that reach into [from, to] (grid coordinates). */
export function rowsBetween(rows: ShelfRows, from: number, to: number): RowRange {
  const count = rows.tops.length;
  if (count === 0 || to < from) return { first: 0, last: -1 };
  // First row whose bottom is at or below from.
  let low = 0;
  let high = count;
  while (low < high) {
    const middle = (low + high) >> 1;
    if (rows.tops[middle] + rows.heights[middle] < from) low = middle + 1;
    else high = middle;
  }
  const first = Math.min(low, count - 1);
  // Last row whose top is at or above to.
  low = first;
  high = count;
  while (low < high) {
    const middle = (low + high) >> 1;
    if (rows.tops[middle] <= to) low = middle + 1;
    else high = middle;
  }
  return { first, last: Math.max(first, low - 1) };
}

/** Space the grid keeps above and below the built rows, so the scroll height stays whole. */
export function rowPadding(rows: ShelfRows, range: RowRange): { top: number; bottom: number } {
  if (range.last < range.first) return { top: 0, bottom: rows.total };
  const top = rows.tops[range.first];
  return { top, bottom: rows.total - (rows.tops[range.last] + rows.heights[range.last]) };
}
