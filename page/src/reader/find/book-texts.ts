// The text of the open book's pages, as far as searches have read it: folded
// for matching, in memory only, within a byte budget (the pages used longest
// ago go first and are read again if needed), and dropped with the book.
// Runs with their places are kept only for the few pages last shown with
// matches. Each page asks the text sources in turn; the first with text wins.
import { joinRuns, type JoinedText, type PageText, type TextSource } from "../../pdf/page-text";
import type { LoadedDocument } from "../../pdf/types";
import { foldText, hasText, type FoldedText } from "../../shared/text-match";

/** A 2,000-page book of dense text folds to about this; more pages push the oldest out. */
export const TEXT_BUDGET_BYTES = 32 * 1024 * 1024;
export const PLACED_PAGES_KEPT = 6;

/** A page's runs, their joined text and the page's frame: what placing matches needs. */
export interface PlacedText {
  text: PageText;
  joined: JoinedText;
}

const NO_TEXT: FoldedText = { text: "", source: null };

function sizeOf(folded: FoldedText): number {
  return 64 + folded.text.length * 2 + (folded.source?.byteLength ?? 0);
}

export class BookTexts {
  readonly #doc: LoadedDocument;
  readonly #sources: readonly TextSource[];
  readonly #budget: number;
  /** Map order is use order: the first entry was used longest ago. */
  readonly #folded = new Map<number, FoldedText>();
  readonly #placed = new Map<number, Promise<PlacedText>>();
  #bytes = 0;

  constructor(doc: LoadedDocument, sources: readonly TextSource[], budget = TEXT_BUDGET_BYTES) {
    this.#doc = doc;
    this.#sources = sources;
    this.#budget = budget;
  }

  get document(): LoadedDocument {
    return this.#doc;
  }

  /** Bytes held for folded text; for tests. */
  get bytes(): number {
    return this.#bytes;
  }

  /** Read already (and not pushed out since). */
  has(page: number): boolean {
    return this.#folded.has(page);
  }

  /** Already read: given at once, without waiting for the worker. */
  cached(page: number): FoldedText | undefined {
    const found = this.#folded.get(page);
    if (found !== undefined) {
      this.#folded.delete(page);
      this.#folded.set(page, found);
    }
    return found;
  }

  /** The page's folded text; empty for a page without text or whose text could not be read. */
  async folded(page: number, signal: AbortSignal): Promise<FoldedText> {
    const found = this.cached(page);
    if (found !== undefined) return found;
    const text = await this.#read(page, signal);
    signal.throwIfAborted();
    const joined = text === null ? null : joinRuns(text.runs);
    // The page just searched is the likeliest to be shown with its matches next.
    if (text !== null && joined !== null) this.#keepPlaced(page, Promise.resolve({ text, joined }));
    const read = joined === null ? NO_TEXT : foldText(joined.text);
    const folded = hasText(read) ? read : NO_TEXT;
    this.#keep(page, folded);
    return folded;
  }

  /** Runs and frame of a page, for placing its matches; null when it has no text. */
  async placed(page: number, signal: AbortSignal): Promise<PlacedText | null> {
    let found = this.#placed.get(page);
    if (found === undefined) {
      const reading = this.#read(page, signal).then((text) => {
        if (text === null) throw new Error("글자 없음");
        return { text, joined: joinRuns(text.runs) };
      });
      reading.catch(() => {
        if (this.#placed.get(page) === reading) this.#placed.delete(page);
      });
      found = reading;
    }
    this.#keepPlaced(page, found);
    return found.catch(() => null);
  }

  #keepPlaced(page: number, placed: Promise<PlacedText>): void {
    this.#placed.delete(page);
    this.#placed.set(page, placed);
    while (this.#placed.size > PLACED_PAGES_KEPT) this.#placed.delete(this.#placed.keys().next().value as number);
  }

  drop(): void {
    this.#folded.clear();
    this.#placed.clear();
    this.#bytes = 0;
  }

  /** The first source's text that has any; null when none has or every source failed. */
  async #read(page: number, signal: AbortSignal): Promise<PageText | null> {
    for (const source of this.#sources) {
      try {
        const text = await source.pageText(this.#doc, page, signal);
        if (text.runs.some((run) => run.text.trim() !== "")) return text;
      } catch (error) {
        if (signal.aborted) throw error;
        console.warn(`${page + 1}쪽 글자 읽기 실패`, error);
      }
    }
    return null;
  }

  #keep(page: number, folded: FoldedText): void {
    const size = sizeOf(folded);
    if (size > this.#budget) return;
    const before = this.#folded.get(page);
    if (before !== undefined) this.#bytes -= sizeOf(before);
    this.#folded.delete(page);
    this.#folded.set(page, folded);
    this.#bytes += size;
    for (const [oldest, text] of this.#folded) {
      if (this.#bytes <= this.#budget) break;
      this.#folded.delete(oldest);
      this.#bytes -= sizeOf(text);
    }
  }
}
