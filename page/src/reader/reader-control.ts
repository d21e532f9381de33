// A control of the reader screen: a bar button or field, or a panel. Each is
// its own module that finds its elements under the reader's root, reads the
// shared ReaderState, asks for moves through ReaderCommands and is told below
// what happened to the book. ReaderView makes them all, in its one list.
import type { LayoutChoice } from "./reader-store";

export interface ReaderControl {
  /** A book starts opening: nothing of the previous one may show. */
  opening?(title: string): void;
  /** The book could not be opened. */
  failed?(): void;
  /** The layout was set, on opening or by a choice; before the sheet is fitted and the spread shown. */
  layoutChanged?(): void;
  /** The spread in view changed, by a jump or a turn. */
  moved?(): void;
  /** The book was closed: nothing of it may stay. */
  closed?(): void;
}

/** What controls may ask of the reader. */
export interface ReaderCommands {
  /** A jump: never animated; drops queued turns. */
  goToSpread(spread: number): Promise<void>;
  /** A layout choice, kept with the book; the first page in view stays in view. */
  changeLayout(choice: Partial<LayoutChoice>): Promise<void>;
}
