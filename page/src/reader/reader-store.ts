// The part of the library the reader uses: it finds the book it opens and
// records what it learns of it and where the reader is.
import type { Book, LibrarySettings } from "../shared/library-document";
import type { BookPatch } from "../shared/library-store";

export interface ReaderStore {
  find(path: string): Book | undefined;
  update(path: string, patch: BookPatch): void;
  markOpened(path: string): void;
  /** Choices that hold for every book, such as whether the table of contents is open. */
  readonly settings: Readonly<LibrarySettings>;
  updateSettings(patch: LibrarySettings): void;
}

/** The layout choices the reader makes per book, kept with the book. */
export interface LayoutChoice {
  isCoverSingle: boolean;
  isRightToLeft: boolean;
  isOnePage: boolean;
  /** 1-based numbers of the pages that stand alone, sorted and distinct. */
  lonePages: readonly number[];
  /** Pages drawn without their scanned margins. */
  isTrimmed: boolean;
}
