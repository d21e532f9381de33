import { describe, expect, it } from "vitest";
import { MatchList, type MatchRef } from "./match-list";

const ranges = (n: number) => Array.from({ length: n }, (_, i) => ({ start: i * 10, end: i * 10 + 3 }));

/** A 6-page book with 2 matches on page 1, 1 on page 4, none elsewhere; pages given are searched. */
function book(searched: number[] = [0, 1, 2, 3, 4, 5]): MatchList {
  const counts: Record<number, number> = { 1: 2, 4: 1 };
  const list = new MatchList(6);
  for (const page of searched) list.record(page, ranges(counts[page] ?? 0));
  return list;
}

const at = (page: number, index: number): MatchRef => ({ page, index });

describe("MatchList", () => {
  it("counts matches and searched pages; a page recorded twice counts once", () => {
    const list = book([4, 5, 1]);
    list.record(1, ranges(7));
    expect([list.count, list.searchedPages, list.isComplete, list.on(1).length]).toEqual([3, 3, false, 2]);
    expect(list.on(0)).toEqual([]);
    expect([list.isSearched(0), list.isSearched(4)]).toEqual([false, true]);
  });

  it("numbers matches in book order whatever order the pages were searched in", () => {
    const list = book([4, 5, 0, 1, 2, 3]);
    expect([at(1, 0), at(1, 1), at(4, 0)].map((ref) => list.ordinal(ref))).toEqual([1, 2, 3]);
  });

  it.each([
    ["next on the same page", at(1, 0), 1, at(1, 1)],
    ["next on a later page", at(1, 1), 1, at(4, 0)],
    ["next wraps around the end", at(4, 0), 1, at(1, 0)],
    ["previous on the same page", at(1, 1), -1, at(1, 0)],
    ["previous on an earlier page takes its last match", at(4, 0), -1, at(1, 1)],
    ["previous wraps around the start", at(1, 0), -1, at(4, 0)],
  ])("a whole book: %s", (_what, from, direction, expected) => {
    expect(book().step(from, direction as 1 | -1)).toEqual(expected);
  });

  it.each([
    // Searched from page 4 on: 4, 5, 0 so far.
    ["next past pages not searched waits", [4, 5, 0], at(4, 0), 1, "wait"],
    ["next inside the searched pages does not wait", [1, 2, 3, 4], at(1, 1), 1, at(4, 0)],
    ["previous past pages not searched waits", [4, 5], at(4, 0), -1, "wait"],
  ])("part of a book: %s", (_what, searched, from, direction, expected) => {
    expect(book(searched as number[]).step(from, direction as 1 | -1)).toEqual(expected);
  });

  it("one match in the whole book steps onto itself", () => {
    const list = new MatchList(3);
    list.record(0, []);
    list.record(1, ranges(1));
    list.record(2, []);
    expect([list.step(at(1, 0), 1), list.step(at(1, 0), -1)]).toEqual([at(1, 0), at(1, 0)]);
  });

  it("pages outside the book are ignored", () => {
    const list = new MatchList(2);
    list.record(-1, ranges(1));
    list.record(2, ranges(1));
    expect([list.count, list.searchedPages]).toEqual([0, 0]);
  });
});
