import { describe, expect, it } from "vitest";
import type { Book } from "../shared/library-document";
import { expectedSpread, pageRect, pictureColumns, spreadTag } from "./reopen-picture";

/** A book opened before: 10 portrait pages, read up to page 6 (0-based 5). */
function readBefore(patch: Partial<Book> = {}): Book {
  return {
    path: "/b/book.pdf",
    title: "book",
    addedAt: 1,
    lastOpenedAt: 2,
    finishedAt: null,
    lastPage: 5,
    pageCount: 10,
    pageAspect: 0.7,
    isCoverSingle: true,
    ...patch,
  } as Book;
}

describe("expectedSpread", () => {
  it.each([
    ["no record", undefined],
    ["a first open, whose file may hint at another direction", readBefore({ lastOpenedAt: null })],
    ["no page count yet", readBefore({ pageCount: null })],
    ["no page shape yet", readBefore({ pageAspect: null })],
    ["a zero page count", readBefore({ pageCount: 0 })],
  ])("knows nothing for %s", (_, book) => {
    expect(expectedSpread(book)).toBeNull();
  });

  it.each([
    ["the cover alone, pages paired after it", {}, "5,6,2", 1.4],
    ["right to left: the later page on the left", { isRightToLeft: true as const }, "6,5,2", 1.4],
    ["no lone cover: pairs start at page 1", { isCoverSingle: false }, "4,5,2", 1.4],
    ["one page at a time", { isOnePage: true as const }, "5,-1,1", 0.7],
    ["a landscape book reads a page at a time", { pageAspect: 1.5 }, "5,-1,1", 1.5],
    ["a lone page sits where the cover does", { lonePages: [6] }, "-1,5,2", 1.4],
    ["lone pages past the end mean nothing", { lonePages: [40] }, "5,6,2", 1.4],
    ["a stored page past the end opens the last spread", { lastPage: 99 }, "9,-1,2", 1.4],
    ["page 1 opens the lone cover", { lastPage: 0 }, "-1,0,2", 1.4],
  ])("%s", (_, patch, tag, sheetAspect) => {
    expect(expectedSpread(readBefore(patch))).toMatchObject({ tag, sheetAspect });
  });

  it("names the pages and the pages per spread in the tag", () => {
    expect(spreadTag({ left: 11, right: 12 }, 2)).toBe("11,12,2");
    expect(expectedSpread(readBefore())).toMatchObject({ pages: { left: 5, right: 6 }, perSpread: 2 });
  });
});

describe("pageRect", () => {
  const sheet = { width: 1400, height: 1000 };
  it.each([
    ["a page of the sheet's shape fills its half", 2, "left", { width: 700, height: 1000 }, { x: 0, y: 0, width: 700, height: 1000 }],
    ["a narrower left page is pushed against the spine", 2, "left", { width: 500, height: 1000 }, { x: 200, y: 0, width: 500, height: 1000 }],
    ["a narrower right page too", 2, "right", { width: 500, height: 1000 }, { x: 700, y: 0, width: 500, height: 1000 }],
    ["a wider page is centred up and down", 2, "right", { width: 1400, height: 1000 }, { x: 700, y: 250, width: 700, height: 500 }],
    ["a picture of another size is scaled", 2, "left", { width: 350, height: 500 }, { x: 0, y: 0, width: 700, height: 1000 }],
    ["one page at a time sits in the middle", 1, "left", { width: 700, height: 1000 }, { x: 350, y: 0, width: 700, height: 1000 }],
  ] as const)("%s", (_, perSpread, side, picture, rect) => {
    expect(pageRect(sheet, perSpread, side, picture)).toEqual(rect);
  });
});

describe("pictureColumns", () => {
  it.each([
    ["two pages take a half each", { left: 5, right: 6 }, 2, 1401, { left: [0, 700], right: [700, 701] }],
    ["an empty side takes none", { left: -1, right: 0 }, 2, 1400, { left: null, right: [700, 700] }],
    ["one page at a time takes it all", { left: 5, right: -1 }, 1, 700, { left: [0, 700], right: null }],
  ] as const)("%s", (_, pages, perSpread, width, columns) => {
    expect(pictureColumns(width, { pages, perSpread })).toEqual(columns);
  });
});
