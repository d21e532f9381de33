import { describe, expect, it } from "vitest";
import { columnsFor, layoutRows, rowPadding, rowsBetween } from "./shelf-layout";

describe("columnsFor", () => {
  it.each([
    // width, min, gap → columns, card width
    [1000, 148, 24, 5, (1000 - 4 * 24) / 5],
    [148, 148, 24, 1, 148],
    [319, 148, 24, 1, 319],
    [320, 148, 24, 2, 148],
    [100, 148, 24, 1, 100],
  ])("%d px at least %d wide with %d between: %d columns", (width, min, gap, columns, cardWidth) => {
    expect(columnsFor(width, min, gap)).toEqual({ columns, cardWidth });
  });
});

describe("layoutRows", () => {
  it("gives each row its tallest cover plus the text, with gaps between rows only", () => {
    const rows = layoutRows([0.5, 1, 1, 2, 1], { columns: 2, cardWidth: 100 }, 50, 10);
    expect(rows.heights).toEqual([250, 150, 150]);
    expect(rows.tops).toEqual([0, 260, 420]);
    expect(rows.total).toBe(570);
  });

  it("has no rows for no books", () => {
    expect(layoutRows([], { columns: 3, cardWidth: 100 }, 50, 10)).toEqual({ columns: 3, tops: [], heights: [], total: 0 });
  });
});

describe("rowsBetween and rowPadding", () => {
  const rows = layoutRows(Array(10).fill(1), { columns: 1, cardWidth: 100 }, 0, 20); // rows every 120 px

  it.each([
    [0, 100, 0, 0],
    [0, 120, 0, 1],
    [100, 100, 0, 0],
    [101, 119, 1, 0],
    [350, 600, 3, 5],
    [-500, 5000, 0, 9],
    [5000, 6000, 9, 9],
  ])("from %d to %d: rows %d to %d", (from, to, first, last) => {
    const range = rowsBetween(rows, from, to);
    expect(range.first).toBe(first);
    expect(range.last).toBe(Math.max(first, last));
  });

  it("keeps the scroll height whole around the built rows", () => {
    const range = { first: 2, last: 5 };
    const padding = rowPadding(rows, range);
    const built = rows.tops[5] + rows.heights[5] - rows.tops[2];
    expect(padding).toEqual({ top: 240, bottom: rows.total - 700 });
    expect(padding.top + built + padding.bottom).toBe(rows.total);
    expect(rowPadding(rows, { first: 0, last: -1 })).toEqual({ top: 0, bottom: rows.total });
  });
});
