import { describe, expect, it } from "vitest";
import { nextPage } from "./recognition-order";

/** Every page nextPage would give, in turn, when each is done once given. */
function order(pageCount: number, around: number, done: number[] = [], near?: number): number[] {
  const finished = new Set(done);
  const pages: number[] = [];
  for (;;) {
    const page = nextPage(pageCount, around, (p) => !finished.has(p), near);
    if (page < 0) return pages;
    finished.add(page);
    pages.push(page);
  }
}

describe("the order pages are recognised in", () => {
  it.each([
    ["from the start", 8, 0, [], 2, [0, 1, 2, 3, 4, 5, 6, 7]],
    ["around the reader, forward first, then the rest from the start", 10, 5, [], 2, [5, 6, 4, 7, 3, 0, 1, 2, 8, 9]],
    ["near the end", 6, 5, [], 2, [5, 4, 3, 0, 1, 2]],
    ["pages already done skipped", 8, 4, [4, 5, 0], 2, [3, 6, 2, 1, 7]],
    ["a position past the end held to the last page", 3, 9, [], 1, [2, 1, 0]],
    ["nothing left", 3, 1, [0, 1, 2], 2, []],
  ])("%s", (_name, pageCount, around, done, near, expected) => {
    expect(order(pageCount, around, done, near)).toEqual(expected);
  });
});
