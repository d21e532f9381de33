import { describe, expect, it } from "vitest";
import type { OutlineEntry } from "../pdf/outline";
import { ancestorsOf, currentRow, flattenOutline, treeMove, visibleRows } from "./outline-tree";

const e = (title: string, page: number | null, children: OutlineEntry[] = []): OutlineEntry => ({ title, page, children });

// Rows:  0 표지(0)  1 1부(4)  2 1장(4)  3 1.1(6)  4 1.2(null)  5 2장(10)  6 2부(20)  7 2.1(20)  8 부록(null)
const BOOK = [
  e("표지", 0),
  e("1부", 4, [e("1장", 4, [e("1.1", 6), e("1.2", null)]), e("2장", 10)]),
  e("2부", 20, [e("2.1", 20)]),
  e("부록", null),
];
const ROWS = flattenOutline(BOOK);

describe("flattenOutline", () => {
  it("lists entries in reading order with depth, parent and the end of their subtree", () => {
    expect(ROWS.map((r) => [r.title, r.depth, r.parent, r.end])).toEqual([
      ["표지", 0, -1, 1],
      ["1부", 0, -1, 6],
      ["1장", 1, 1, 5],
      ["1.1", 2, 2, 4],
      ["1.2", 2, 2, 5],
      ["2장", 1, 1, 6],
      ["2부", 0, -1, 8],
      ["2.1", 1, 6, 8],
      ["부록", 0, -1, 9],
    ]);
  });

  it("flattens a chain thousands deep without running out of stack", () => {
    let deep = e("바닥", 1);
    for (let i = 0; i < 20_000; i++) deep = e(`${i}`, 0, [deep]);
    const rows = flattenOutline([deep]);
    expect(rows).toHaveLength(20_001);
    expect(rows[20_000]).toMatchObject({ title: "바닥", depth: 20_000, parent: 19_999 });
    expect(rows[0].end).toBe(20_001);
  });
});

describe("currentRow", () => {
  it.each([
    ["before any entry's page (nothing in view)", -1, -1],
    ["the cover", 0, 0],
    ["between the cover and the first part", 2, 0],
    ["a part and its chapter starting on the same page: the chapter", 4, 2],
    ["inside a section", 7, 3],
    ["past a section without a page", 9, 3],
    ["a later chapter of the part", 15, 5],
    ["the last page", 99, 7],
  ] as const)("marks the right entry on %s", (_, page, expected) => {
    expect(currentRow(ROWS, page)).toBe(expected);
  });

  it("takes the entry starting latest when the outline is out of page order", () => {
    const rows = flattenOutline([e("뒤", 30), e("앞", 5), e("중간", 12)]);
    expect(currentRow(rows, 20)).toBe(2);
    expect(currentRow(rows, 31)).toBe(0);
  });

  it("finds nothing in an outline that leads nowhere", () => {
    expect(currentRow(flattenOutline([e("a", null), e("b", null)]), 50)).toBe(-1);
  });
});

describe("visibleRows and ancestors", () => {
  it.each([
    ["everything collapsed: the top level", [], [0, 1, 6, 8]],
    ["one part open", [1], [0, 1, 2, 5, 6, 8]],
    ["a chapter open under a closed part: still hidden", [2], [0, 1, 6, 8]],
    ["the path down to a section", [1, 2], [0, 1, 2, 3, 4, 5, 6, 8]],
    ["everything open", [1, 2, 6], [0, 1, 2, 3, 4, 5, 6, 7, 8]],
  ])("%s", (_, expanded, shown) => {
    expect(visibleRows(ROWS, new Set(expanded))).toEqual(shown);
  });

  it("names ancestors nearest first", () => {
    expect(ancestorsOf(ROWS, 4)).toEqual([2, 1]);
    expect(ancestorsOf(ROWS, 0)).toEqual([]);
    expect(ancestorsOf(ROWS, -1)).toEqual([]);
  });
});

describe("treeMove", () => {
  const open = new Set([1, 2]);
  it.each([
    ["down to the next visible entry", "ArrowDown", 1, { kind: "focus", row: 2 }],
    ["down from the last entry: nowhere", "ArrowDown", 8, { kind: "none" }],
    ["up past an open subtree's end", "ArrowUp", 6, { kind: "focus", row: 5 }],
    ["home", "Home", 5, { kind: "focus", row: 0 }],
    ["end", "End", 2, { kind: "focus", row: 8 }],
    ["right on a closed entry opens it", "ArrowRight", 6, { kind: "expand", row: 6 }],
    ["right on an open entry goes to its first child", "ArrowRight", 1, { kind: "focus", row: 2 }],
    ["right on a leaf does nothing", "ArrowRight", 3, { kind: "none" }],
    ["left on an open entry closes it", "ArrowLeft", 2, { kind: "collapse", row: 2 }],
    ["left on a leaf goes to its parent", "ArrowLeft", 4, { kind: "focus", row: 2 }],
    ["left at the top does nothing", "ArrowLeft", 0, { kind: "none" }],
    ["enter opens the entry's page", "Enter", 3, { kind: "open", row: 3 }],
    ["space too", "Space", 0, { kind: "open", row: 0 }],
    ["enter on an entry that leads nowhere does nothing", "Enter", 4, { kind: "none" }],
    ["other keys are not the tree's", "KeyA", 3, null],
    ["the reader's own keys pass", "F9", 3, null],
  ])("%s", (_, key, focused, move) => {
    expect(treeMove(key, ROWS, open, focused)).toEqual(move);
  });

  it("starts at the first entry when the focus is on none of them", () => {
    expect(treeMove("ArrowDown", ROWS, open, -1)).toEqual({ kind: "focus", row: 0 });
    expect(treeMove("Enter", ROWS, open, -1)).toBeNull();
    expect(treeMove("ArrowDown", [], open, -1)).toBeNull();
  });
});
