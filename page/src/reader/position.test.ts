import { describe, expect, it } from "vitest";
import type { Book } from "../shared/library-document";
import { positionPatch, prefetchPages } from "./position";

const twoUp = { pageCount: 6, isSinglePage: false, isCoverSingle: true }; // (-,0) (1,2) (3,4) (5,-)
const oneUp = { pageCount: 3, isSinglePage: true, isCoverSingle: true };

describe("pages rendered ahead", () => {
  it.each([
    ["the cover: forward only", twoUp, 0, [1, 2, 3, 4]],
    ["the middle: next, previous, then the ones after", twoUp, 1, [3, 4, -1, 0, 5, -1]],
    ["the last spread: back only", twoUp, 3, [3, 4, 1, 2]],
    ["one page at a time", oneUp, 1, [2, -1, 0, -1]],
  ])("%s", (_, geometry, spread, pages) => {
    expect(prefetchPages(geometry, spread)).toEqual(pages);
  });
});

describe("the position recorded", () => {
  const book = (finishedAt: number | null) => ({ finishedAt }) as Book;
  it.each([
    ["before the end", 2, book(null), { lastPage: 3 }],
    ["the last spread, first time", 3, book(null), { lastPage: 5, finishedAt: 42 }],
    ["the last spread, finished before", 3, book(7), { lastPage: 5 }],
    ["the last spread of a book the library lost", 3, undefined, { lastPage: 5 }],
  ])("%s", (_, spread, known, patch) => {
    expect(positionPatch(twoUp, spread, known, () => 42)).toEqual(patch);
  });
});
