// The reopen picture's arithmetic: where a book read before will open (from
// its record alone, before its file is opened), the tag that names a spread
// and its layout, and where each page sits in a picture of the whole sheet.
import type { Book } from "../shared/library-document";
import { openingChoice } from "./layout-choice";
import { clampSpread, pagesOfSpread, pagesPerSpread, spreadOfPage, type PagePair, type SpreadGeometry } from "./spread";

/** The spread a book will open at, as its record tells it. */
export interface ExpectedSpread {
  tag: string;
  pages: PagePair;
  perSpread: 1 | 2;
  /** Width over height of the sheet: the first page's aspect, once or twice. */
  sheetAspect: number;
}

export interface Size {
  width: number;
  height: number;
}

export interface Rect extends Size {
  x: number;
  y: number;
}

/** The pages on each side (0-based, -1 for none) and how many pages a spread holds. */
export function spreadTag(pages: PagePair, perSpread: 1 | 2): string {
  return `${pages.left},${pages.right},${perSpread}`;
}

export function tagOf(geometry: SpreadGeometry, spread: number): string {
  return spreadTag(pagesOfSpread(geometry, spread), pagesPerSpread(geometry));
}

/**
 * Where the reader will open the book, worked out as its open does: null on a
 * first open (the file's own hints may change the layout) or while the record
 * knows no page count or shape yet.
 */
export function expectedSpread(book: Book | undefined): ExpectedSpread | null {
  if (!book || book.lastOpenedAt === null) return null;
  const { pageCount, pageAspect } = book;
  if (pageCount === null || !(pageCount > 0) || pageAspect === null || !(pageAspect > 0)) return null;
  const { choice } = openingChoice(book, pageCount, false);
  const geometry: SpreadGeometry = {
    pageCount,
    isSinglePage: pageAspect > 1 || choice.isOnePage,
    isCoverSingle: choice.isCoverSingle,
    isRightToLeft: choice.isRightToLeft,
    lonePages: choice.lonePages,
  };
  const spread = clampSpread(geometry, spreadOfPage(geometry, book.lastPage));
  const perSpread = pagesPerSpread(geometry);
  const pages = pagesOfSpread(geometry, spread);
  return { tag: spreadTag(pages, perSpread), pages, perSpread, sheetAspect: pageAspect * perSpread };
}

/**
 * Where a page's picture shows on a sheet, as the style sheet places the page
 * canvases: each page in its half, as large as fits and pushed against the
 * spine; one page at a time, in the middle.
 */
export function pageRect(sheet: Size, perSpread: 1 | 2, side: "left" | "right", picture: Size): Rect {
  const boxWidth = sheet.width / perSpread;
  const scale = Math.min(boxWidth / picture.width, sheet.height / picture.height);
  const width = picture.width * scale;
  const height = picture.height * scale;
  const y = (sheet.height - height) / 2;
  if (perSpread === 1) return { x: (sheet.width - width) / 2, y, width, height };
  return { x: side === "left" ? boxWidth - width : boxWidth, y, width, height };
}

/** The columns of a sheet's picture each page canvas shows: [first, count], or null for an empty side. */
export function pictureColumns(width: number, expected: Pick<ExpectedSpread, "pages" | "perSpread">): {
  left: [number, number] | null;
  right: [number, number] | null;
} {
  if (expected.perSpread === 1) return { left: [0, width], right: null };
  const half = Math.floor(width / 2);
  return {
    left: expected.pages.left >= 0 ? [0, half] : null,
    right: expected.pages.right >= 0 ? [half, width - half] : null,
  };
}
