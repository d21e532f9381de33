// Which spreads of the overview's grid are in view and near it, worked out
// from the scroll position and the grid's measured rows rather than observed
// element by element: watching hundreds of thumbnails made every frame slow.

export interface GridRows {
  /** Offset of the first row from the top of the scrolled content, CSS pixels. */
  top: number;
  /** Distance from one row's top to the next one's. */
  pitch: number;
  /** Spreads in each row. */
  perRow: number;
  /** Spreads in the grid. */
  count: number;
}

/** A range of spreads, first to last inclusive; empty when last < first. */
export interface SpreadRange {
  first: number;
  last: number;
}

/**
 * The spreads whose rows lie in the view from scrollTop over viewHeight, widened
 * by `margin` view heights above and below.
 */
export function spreadsInView(rows: GridRows, scrollTop: number, viewHeight: number, margin = 0): SpreadRange {
  if (rows.count <= 0 || !(rows.pitch > 0) || rows.perRow < 1 || !(viewHeight > 0)) return { first: 0, last: -1 };
  const lastRow = Math.ceil(rows.count / rows.perRow) - 1;
  const from = scrollTop - margin * viewHeight - rows.top;
  const to = scrollTop + (1 + margin) * viewHeight - rows.top;
  const firstRow = Math.max(0, Math.floor(from / rows.pitch));
  const endRow = Math.min(lastRow, Math.ceil(to / rows.pitch) - 1);
  if (endRow < firstRow) return { first: 0, last: -1 };
  return { first: firstRow * rows.perRow, last: Math.min(rows.count - 1, (endRow + 1) * rows.perRow - 1) };
}
