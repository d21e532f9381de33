// After every change of spread: the controls show it, the library records it
// (and marks the book finished the first time its last spread is reached),
// and the neighbouring spreads are rendered ahead.
import type { Book } from "../shared/library-document";
import type { BookPatch } from "../shared/library-store";
import type { PageBitmapCache } from "./bitmap-cache";
import type { ReaderControl } from "./reader-control";
import type { ReaderState } from "./reader-state";
import type { ReaderStore } from "./reader-store";
import { firstPageOfSpread, pagesOfSpread, spreadCount, type SpreadGeometry } from "./spread";

/** Spreads rendered ahead, nearest first, forward before back. */
export const PREFETCH_ORDER = [1, -1, 2, -2] as const;

/** The pages of the spreads to render ahead, in order; -1 for an empty side. */
export function prefetchPages(geometry: SpreadGeometry, spread: number): number[] {
  const count = spreadCount(geometry);
  const pages: number[] = [];
  for (const offset of PREFETCH_ORDER) {
    const near = spread + offset;
    if (near < 0 || near >= count) continue;
    const { left, right } = pagesOfSpread(geometry, near);
    pages.push(left, right);
  }
  return pages;
}

/** What the library records for the spread in view: its first page, and the finish once. */
export function positionPatch(geometry: SpreadGeometry, spread: number, book: Book | undefined, now: () => number): BookPatch {
  const lastPage = firstPageOfSpread(geometry, spread);
  const isLast = spread >= spreadCount(geometry) - 1;
  return isLast && book && book.finishedAt === null ? { lastPage, finishedAt: now() } : { lastPage };
}

export class PositionSync {
  readonly #state: ReaderState;
  readonly #store: ReaderStore;
  readonly #pages: PageBitmapCache;
  readonly #controls: readonly ReaderControl[];

  constructor(state: ReaderState, store: ReaderStore, pages: PageBitmapCache, controls: readonly ReaderControl[]) {
    this.#state = state;
    this.#store = store;
    this.#pages = pages;
    this.#controls = controls;
  }

  sync(): void {
    const state = this.#state;
    const doc = state.document;
    if (!doc) return;
    for (const control of this.#controls) control.moved?.();
    const { left, right } = state.pagesNow();
    this.#pages.want([left, right].filter((page) => page >= 0));
    const geometry = state.geometry;
    this.#store.update(doc.path, positionPatch(geometry, state.spread, this.#store.find(doc.path), Date.now));
    for (const page of prefetchPages(geometry, state.spread)) void this.#pages.get(page);
  }
}
