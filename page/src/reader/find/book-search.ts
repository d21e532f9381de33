// One search of one query through the open book: from a page onwards, around
// the end and back, a page at a time. Pages already read are matched at once
// in short slices; a page still to be read waits until the reader is quiet (no
// render in flight, no turn playing), so the spread on screen is always drawn
// first, and at most one page more is asked for ahead. A page that cannot be
// read or matched counts as one without matches.
import { findMatches, type FoldedText, type PreparedQuery } from "../../shared/text-match";
import type { BookTexts } from "./book-texts";
import { MatchList } from "./match-list";

/** Main-thread work between yields while matching pages already read. */
export const SLICE_MS = 12;
/** Progress is told at most this often; a first match and the end at once. */
export const REPORT_MS = 100;

export interface SearchParts {
  texts: BookTexts;
  query: PreparedQuery;
  pageCount: number;
  startPage: number;
  /** Resolves once the reader is quiet. */
  quiet(): Promise<void>;
  /** Pages were searched or matches found. */
  changed(): void;
}

const nextTask = () => new Promise<void>((resolve) => setTimeout(resolve, 0));

export class BookSearch {
  readonly matches: MatchList;
  readonly query: PreparedQuery;
  readonly #parts: SearchParts;
  readonly #life = new AbortController();
  #pagesWithText = 0;
  /** Settles when the search has finished or was cancelled; never rejects. */
  readonly finished: Promise<void>;

  constructor(parts: SearchParts) {
    this.#parts = parts;
    this.query = parts.query;
    this.matches = new MatchList(parts.pageCount);
    this.finished = this.#run().catch((error: unknown) => {
      if (!this.#life.signal.aborted) console.warn("찾기가 멈췄어요", error);
    });
  }

  /** Some searched page had text to search. */
  get foundText(): boolean {
    return this.#pagesWithText > 0;
  }

  get cancelled(): boolean {
    return this.#life.signal.aborted;
  }

  cancel(): void {
    this.#life.abort();
  }

  async #run(): Promise<void> {
    const { texts, pageCount, startPage } = this.#parts;
    const signal = this.#life.signal;
    // Started from the caller's task: the first page is taken after it returns.
    await Promise.resolve();
    let sliceStart = performance.now();
    let reported = sliceStart;
    // The next page is asked for while this one is matched, so the worker never waits on us.
    const reading = new Map<number, Promise<FoldedText>>();
    const read = (page: number) => {
      if (reading.has(page) || texts.has(page)) return;
      const text = texts.folded(page, signal);
      text.catch(() => {});
      reading.set(page, text);
    };
    for (let k = 0; k < pageCount && !signal.aborted; k++) {
      const page = (startPage + k) % pageCount;
      let folded = reading.has(page) ? undefined : texts.cached(page);
      if (folded === undefined) {
        await this.#parts.quiet();
        if (signal.aborted) return;
        read(page);
        if (k + 1 < pageCount) read((page + 1) % pageCount);
        folded = await reading.get(page)!;
        reading.delete(page);
        sliceStart = performance.now();
      } else if (performance.now() - sliceStart > SLICE_MS) {
        await nextTask();
        if (signal.aborted) return;
        sliceStart = performance.now();
      }
      if (folded.text !== "") this.#pagesWithText += 1;
      const countBefore = this.matches.count;
      let ranges: ReturnType<typeof findMatches> = [];
      try {
        ranges = findMatches(folded, this.query);
      } catch (error) {
        console.warn(`${page + 1}쪽에서 찾지 못했어요`, error);
      }
      this.matches.record(page, ranges);
      const now = performance.now();
      const firstFound = countBefore === 0 && this.matches.count > 0;
      if (firstFound || this.matches.isComplete || now - reported >= REPORT_MS) {
        reported = now;
        this.#parts.changed();
      }
    }
  }
}
