// The matches of one search, page by page as the pages are searched, and the
// steps between them in book order. A step past pages not searched yet waits
// for them rather than skip their matches.
import type { TextRange } from "../../shared/text-match";

/** One match: its page and its place among the page's matches. */
export interface MatchRef {
  page: number;
  index: number;
}

/** The match a step lands on; "wait" until more pages are searched; null when there are none at all. */
export type StepResult = MatchRef | "wait" | null;

const NONE: readonly TextRange[] = [];

export class MatchList {
  readonly #pages: (readonly TextRange[] | undefined)[];
  #searched = 0;
  #count = 0;

  constructor(readonly pageCount: number) {
    this.#pages = new Array<readonly TextRange[] | undefined>(pageCount);
  }

  get count(): number {
    return this.#count;
  }

  get searchedPages(): number {
    return this.#searched;
  }

  get isComplete(): boolean {
    return this.#searched >= this.pageCount;
  }

  isSearched(page: number): boolean {
    return this.#pages[page] !== undefined;
  }

  /** The page's matches, in order; none for a page not searched yet. */
  on(page: number): readonly TextRange[] {
    return this.#pages[page] ?? NONE;
  }

  /** A page's matches, once; later records of the same page are ignored. */
  record(page: number, ranges: readonly TextRange[]): void {
    if (page < 0 || page >= this.pageCount || this.#pages[page] !== undefined) return;
    this.#pages[page] = ranges.length === 0 ? NONE : ranges;
    this.#searched += 1;
    this.#count += ranges.length;
  }

  /** 1-based place of the match in book order among those found. */
  ordinal(ref: MatchRef): number {
    let before = 0;
    for (let page = 0; page < ref.page; page++) before += this.on(page).length;
    return before + ref.index + 1;
  }

  /** The next (1) or previous (-1) match from `from`, wrapping around the book. */
  step(from: MatchRef, direction: 1 | -1): StepResult {
    const here = this.on(from.page);
    const index = from.index + direction;
    if (index >= 0 && index < here.length) return { page: from.page, index };
    for (let k = 1; k <= this.pageCount; k++) {
      const page = (from.page + direction * k + this.pageCount * k) % this.pageCount;
      if (!this.isSearched(page)) return "wait";
      const ranges = this.on(page);
      if (ranges.length > 0) return { page, index: direction > 0 ? 0 : ranges.length - 1 };
    }
    return null;
  }
}
