import { describe, expect, it } from "vitest";
import { spreadsInView, type GridRows } from "./overview-rows";

// 5 spreads a row, rows 200 px apart starting 20 px down: 103 spreads make 21 rows, the last with 3.
const GRID: GridRows = { top: 20, pitch: 200, perRow: 5, count: 103 };

describe("spreadsInView", () => {
  it.each([
    ["the top, a view of two and a half rows", 0, 500, 0, { first: 0, last: 14 }],
    ["a row just scrolled past is out", 221, 500, 0, { first: 5, last: 19 }],
    ["a row whose top is at the view's bottom is out", 0, 420, 0, { first: 0, last: 9 }],
    ["half a view more above and below", 1020, 400, 0.5, { first: 20, last: 39 }],
    ["the margin stops at the top", 0, 400, 1, { first: 0, last: 19 }],
    ["the end, where the last row is short", 3900, 600, 0.5, { first: 85, last: 102 }],
    ["scrolled past the end", 9000, 600, 0, { first: 0, last: -1 }],
  ])("%s", (_, scrollTop, viewHeight, margin, range) => {
    expect(spreadsInView(GRID, scrollTop, viewHeight, margin)).toEqual(range);
  });

  it.each<[string, GridRows, number]>([
    ["an empty grid", { ...GRID, count: 0 }, 500],
    ["a grid not laid out (no row height)", { ...GRID, pitch: 0 }, 500],
    ["a view of no height", GRID, 0],
  ])("finds nothing in %s", (_, rows, viewHeight) => {
    expect(spreadsInView(rows, 0, viewHeight)).toEqual({ first: 0, last: -1 });
  });
});
