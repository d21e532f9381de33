// The reader's one shared state: the open book, the spread in view, how the
// book is laid out, the sheet's box and which generation of work is current.
// The turn queue, zooming, the bars and the view all read this object; only
// its named methods change it.
import type { LoadedDocument } from "../pdf/types";
import type { LayoutChoice } from "./reader-store";
import {
  clampSpread,
  firstPageOfSpread,
  pagesOfSpread,
  spreadCount,
  type PagePair,
  type SheetBox,
  type SpreadGeometry,
} from "./spread";

export const MIN_RENDER_HEIGHT = 1000;
export const MAX_RENDER_HEIGHT = 2400;

/** Device-pixel page height for cached renders: from the screen, not the window. */
export function screenRenderHeight(screenHeight: number, pixelRatio: number): number {
  return Math.min(MAX_RENDER_HEIGHT, Math.max(MIN_RENDER_HEIGHT, Math.round(screenHeight * pixelRatio)));
}

/** How the open book's pages are set side by side: the reader's choices, and the book's shape. */
export interface ReaderLayout extends LayoutChoice {
  /** Page 1 is wider than tall: read a page at a time whatever the choice. */
  isLandscape: boolean;
}

export class ReaderState {
  #document: LoadedDocument | null = null;
  #isActive = false;
  #spread = 0;
  #layout: ReaderLayout = { isLandscape: false, isCoverSingle: true, isRightToLeft: false, isOnePage: false, lonePages: [], isTrimmed: false };
  #generation = 0;
  #renderHeight = MIN_RENDER_HEIGHT;
  #sheetBox: SheetBox = { left: 0, top: 0, width: 0, height: 0 };
  readonly #generationListeners: (() => void)[] = [];

  /** A turn is playing; written by the turn queue alone. */
  animating = false;

  get document(): LoadedDocument | null {
    return this.#document;
  }

  get hasDocument(): boolean {
    return this.#document !== null;
  }

  /** The reader screen is shown, with or without a book open yet. */
  get isActive(): boolean {
    return this.#isActive;
  }

  get spread(): number {
    return this.#spread;
  }

  /** One page per spread: chosen, or a landscape book. */
  get isSinglePage(): boolean {
    return this.#layout.isLandscape || this.#layout.isOnePage;
  }

  get isCoverSingle(): boolean {
    return this.#layout.isCoverSingle;
  }

  get isRightToLeft(): boolean {
    return this.#layout.isRightToLeft;
  }

  get layout(): Readonly<ReaderLayout> {
    return this.#layout;
  }

  get generation(): number {
    return this.#generation;
  }

  get renderHeight(): number {
    return this.#renderHeight;
  }

  get sheetBox(): SheetBox {
    return this.#sheetBox;
  }

  get geometry(): SpreadGeometry {
    return {
      pageCount: this.#document?.pageCount ?? 0,
      isSinglePage: this.isSinglePage,
      isCoverSingle: this.#layout.isCoverSingle,
      isRightToLeft: this.#layout.isRightToLeft,
      lonePages: this.#layout.lonePages,
    };
  }

  get spreadCount(): number {
    return spreadCount(this.geometry);
  }

  /** The page remembered as the reading position of the spread in view. */
  get firstPage(): number {
    return firstPageOfSpread(this.geometry, this.#spread);
  }

  pagesNow(): PagePair {
    return pagesOfSpread(this.geometry, this.#spread);
  }

  isCurrent(generation: number): boolean {
    return generation === this.#generation;
  }

  /** Called at every new generation: the listener stops the old one's work. */
  onNewGeneration(listener: () => void): void {
    this.#generationListeners.push(listener);
  }

  /** Starts a new generation; anything still running for an older one must not show. */
  nextGeneration(): number {
    this.#generation += 1;
    for (const listener of this.#generationListeners) listener();
    return this.#generation;
  }

  setActive(isActive: boolean): void {
    this.#isActive = isActive;
  }

  setDocument(doc: LoadedDocument | null): void {
    this.#document = doc;
  }

  setLayout(layout: Partial<ReaderLayout>): void {
    this.#layout = { ...this.#layout, ...layout };
  }

  setRenderHeight(height: number): void {
    this.#renderHeight = height;
  }

  setSheetBox(box: SheetBox): void {
    this.#sheetBox = box;
  }

  /** A jump: clamped to the book. */
  moveTo(spread: number): void {
    this.#spread = clampSpread(this.geometry, spread);
  }

  /** A turn: spread += direction, which the turn queue keeps inside the book; the new spread's pages. */
  advance(direction: 1 | -1): PagePair {
    this.#spread += direction;
    return this.pagesNow();
  }
}
