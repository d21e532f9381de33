// The layout choices as the reader holds them and as the book record keeps
// them, and what each menu item or key changes: decisions only.
import { MAX_LONE_PAGES, type Book } from "../shared/library-document";
import type { BookPatch } from "../shared/library-store";
import type { LayoutChoice } from "./reader-store";
import { shiftPairing, type SpreadGeometry } from "./spread";

/** The layout menu's items, each with its key. */
export type LayoutItem = "right-to-left" | "one-page" | "shift" | "cover" | "trim";

export function choiceOfBook(book: Book | undefined): LayoutChoice {
  return {
    isCoverSingle: book?.isCoverSingle ?? true,
    isRightToLeft: book?.isRightToLeft === true,
    isOnePage: book?.isOnePage === true,
    lonePages: book?.lonePages ?? [],
    isTrimmed: book?.isTrimmed === true,
  };
}

/** As the record keeps it: a setting turned off leaves no key behind. */
export function bookPatchOf(choice: Partial<LayoutChoice>): BookPatch {
  const patch: BookPatch = {};
  if (choice.isCoverSingle !== undefined) patch.isCoverSingle = choice.isCoverSingle;
  if (choice.isRightToLeft !== undefined) patch.isRightToLeft = choice.isRightToLeft ? true : undefined;
  if (choice.isOnePage !== undefined) patch.isOnePage = choice.isOnePage ? true : undefined;
  if (choice.lonePages !== undefined) patch.lonePages = choice.lonePages.length > 0 ? [...choice.lonePages] : undefined;
  if (choice.isTrimmed !== undefined) patch.isTrimmed = choice.isTrimmed ? true : undefined;
  return patch;
}

/**
 * The layout a book opens with, and what of it differs from its record: the
 * file's right-to-left hint on a first open, and lone pages past the end of a
 * file that got shorter.
 */
export function openingChoice(
  book: Book | undefined,
  pageCount: number,
  hintsRightToLeft: boolean,
): { choice: LayoutChoice; changed: Partial<LayoutChoice> | null } {
  const stored = choiceOfBook(book);
  const changed: Partial<LayoutChoice> = {};
  if (hintsRightToLeft && !stored.isRightToLeft) changed.isRightToLeft = true;
  const within = stored.lonePages.filter((page) => page <= pageCount);
  if (within.length !== stored.lonePages.length) changed.lonePages = within;
  const isChanged = Object.keys(changed).length > 0;
  return { choice: { ...stored, ...changed }, changed: isChanged ? changed : null };
}

/** What an item asks for from the layout in view; null where it means nothing (the pairing one page at a time). */
export function layoutToggle(item: LayoutItem, choice: LayoutChoice, geometry: SpreadGeometry, spread: number): Partial<LayoutChoice> | null {
  switch (item) {
    case "right-to-left":
      return { isRightToLeft: !choice.isRightToLeft };
    case "one-page":
      return { isOnePage: !choice.isOnePage };
    case "cover":
      return geometry.isSinglePage ? null : { isCoverSingle: !choice.isCoverSingle };
    case "shift":
      return shiftPairing(geometry, spread, MAX_LONE_PAGES);
    case "trim":
      return { isTrimmed: !choice.isTrimmed };
  }
}
