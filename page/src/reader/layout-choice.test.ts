import { describe, expect, it } from "vitest";
import { newBook, type Book } from "../shared/library-document";
import { bookPatchOf, choiceOfBook, layoutToggle, openingChoice, type LayoutItem } from "./layout-choice";
import type { LayoutChoice } from "./reader-store";

const book = (fields: Partial<Book> = {}): Book => ({ ...newBook("/b/book.pdf", 0), ...fields });

describe("the layout a book opens with", () => {
  it.each<[string, Book | undefined, number, boolean, Partial<LayoutChoice>, Partial<LayoutChoice> | null]>([
    ["a record without choices", book(), 10, false, {}, null],
    ["no record at all", undefined, 10, false, {}, null],
    ["the file's hint on a first open", book(), 10, true, { isRightToLeft: true }, { isRightToLeft: true }],
    ["the hint when the record says so already", book({ isRightToLeft: true }), 10, true, { isRightToLeft: true }, null],
    ["stored choices as they are", book({ isCoverSingle: false, isOnePage: true, lonePages: [3, 9] }), 10, false, { isCoverSingle: false, isOnePage: true, lonePages: [3, 9] }, null],
    ["trimmed margins as stored", book({ isTrimmed: true }), 10, false, { isTrimmed: true }, null],
    ["lone pages past the end of a shorter file", book({ lonePages: [3, 9, 20] }), 8, false, { lonePages: [3] }, { lonePages: [3] }],
    ["the last page kept", book({ lonePages: [8, 9] }), 8, false, { lonePages: [8] }, { lonePages: [8] }],
    ["every lone page gone", book({ lonePages: [12] }), 8, true, { lonePages: [], isRightToLeft: true }, { lonePages: [], isRightToLeft: true }],
  ])("%s", (_, record, pageCount, hinted, choice, changed) => {
    const defaults: LayoutChoice = { isCoverSingle: true, isRightToLeft: false, isOnePage: false, lonePages: [], isTrimmed: false };
    expect(openingChoice(record, pageCount, hinted)).toEqual({ choice: { ...defaults, ...choice }, changed });
  });
});

describe("a choice as the record keeps it", () => {
  it.each<[string, Partial<LayoutChoice>, Partial<Book>]>([
    ["settings turned on", { isRightToLeft: true, isOnePage: true, lonePages: [4] }, { isRightToLeft: true, isOnePage: true, lonePages: [4] }],
    ["settings turned off leave no value", { isRightToLeft: false, isOnePage: false, lonePages: [] }, { isRightToLeft: undefined, isOnePage: undefined, lonePages: undefined }],
    ["the cover either way", { isCoverSingle: false }, { isCoverSingle: false }],
    ["trimming turned on", { isTrimmed: true }, { isTrimmed: true }],
    ["trimming turned off leaves no value", { isTrimmed: false }, { isTrimmed: undefined }],
    ["nothing asked, nothing changed", {}, {}],
  ])("%s", (_, choice, patch) => {
    expect(bookPatchOf(choice)).toStrictEqual(patch);
  });

  it("copies the lone pages, so the reader's list and the record's never share changes", () => {
    const pages = [4];
    const patch = bookPatchOf({ lonePages: pages });
    expect(patch.lonePages).toEqual(pages);
    expect(patch.lonePages).not.toBe(pages);
  });
});

describe("menu items and their keys", () => {
  const choice = choiceOfBook(book({ lonePages: [6] }));
  const geometry = (isSinglePage: boolean) => ({ pageCount: 12, isSinglePage, isCoverSingle: true, lonePages: choice.lonePages });

  it.each<[LayoutItem, boolean, number, Partial<LayoutChoice> | null]>([
    ["right-to-left", false, 2, { isRightToLeft: true }],
    ["one-page", false, 2, { isOnePage: true }],
    ["cover", false, 2, { isCoverSingle: false }],
    ["shift", false, 2, { lonePages: [4, 6] }],
    ["shift", false, 3, { lonePages: [] }],
    ["shift", false, 0, { isCoverSingle: false }],
    ["right-to-left", true, 2, { isRightToLeft: true }],
    ["one-page", true, 2, { isOnePage: true }],
    ["cover", true, 2, null],
    ["shift", true, 2, null],
    ["trim", false, 2, { isTrimmed: true }],
    ["trim", true, 2, { isTrimmed: true }],
  ])("%s, one page at a time %s, on spread %d", (item, isSinglePage, spread, change) => {
    expect(layoutToggle(item, choice, geometry(isSinglePage), spread)).toEqual(change);
  });
});
