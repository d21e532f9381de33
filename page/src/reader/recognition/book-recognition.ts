// Text recognition of one open book: which pages need it, their recognised
// words, and the order they are done in. Pages stored by the host for this
// version of the file are taken first and never recognised again. Then, one
// page at a time and only while the reader is quiet, the pages around the
// reader's position and the rest in order are checked and, where they are
// scans, drawn in grey and sent to the host. A search asking for a page's
// text goes before that, and goes on while the background work is paused.
// Only one page is ever with the host, and only its pixels are held. The
// reader's input cuts the page's own work in PDF.js short (its check and its
// drawing, which hold PDF.js's worker from a turn): the page is taken again
// once the reader is quiet. The host's part cannot be cut short, but it waits
// while the reader's input goes on, so a turn has the processor to itself.
import type { OcrPageText, OcrStatus } from "../../shared/commands";
import { whileEither } from "../../pdf/lifetime";
import type { GreyPage } from "../../pdf/grey-pixels";
import type { LoadedDocument } from "../../pdf/types";
import { nextPage } from "./recognition-order";

export interface RecognitionHost {
  load(path: string): Promise<OcrPageText[]>;
  status(): Promise<OcrStatus>;
  /** `page` is 1-based, as the host counts. */
  recognise(path: string, page: number, grey: GreyPage): Promise<OcrPageText>;
  /** Has the host's recognition wait for `ms` from now, a page in progress included. */
  hold?(ms: number): Promise<void>;
}

export interface RecognitionParts {
  doc: LoadedDocument;
  host: RecognitionHost;
  needs(doc: LoadedDocument, pageIndex: number, signal: AbortSignal): Promise<boolean>;
  grey(doc: LoadedDocument, pageIndex: number, signal: AbortSignal): Promise<GreyPage>;
  /** Resolves once the reader is quiet: no render, turn or input. */
  quiet(): Promise<void>;
  /** Calls the listener on each key, wheel or press on the reader; gives the function that stops it. */
  onReaderInput(listener: () => void): () => void;
  /** The first page in view, 0-based. */
  around(): number;
  /** Anything in the progress changed. */
  changed(): void;
  /** A search is reading the book's pages: the background order waits, so the search has the worker to itself. */
  searching?(): boolean;
  /** The work rests (paused, done, or no recognition): what it keeps open for the book may go. */
  rest?(doc: LoadedDocument): void;
}

/** How long the host's recognition waits after each input of the reader: the turn or zoom it starts and its render. */
export const HOLD_MS = 800;
/** Input closer together than this asks the host once. */
const HOLD_EVERY_MS = 200;

/** Where a page stands: not looked at, needs no recognition, waits for it, failed, or its words. */
type PageState = "unknown" | "none" | "needed" | "failed" | OcrPageText;

export interface RecognitionProgress {
  pageCount: number;
  /** Pages whose state is settled: recognised, needing none, or failed. */
  done: number;
  /** Pages found to be scans, stored ones included. */
  scanned: number;
  /** Scans whose recognition is over: their words, stored ones included, or a failure. */
  recognised: number;
  /** Pages that need recognition or may yet: every page but those found to need none. */
  needing: number;
  paused: boolean;
  /** Null until a page needed recognition and the host was asked. */
  available: boolean | null;
  message: string;
  /** A search waits on recognition. */
  forSearch: boolean;
}

/** How often the background order looks again whether a search has finished reading. */
const SEARCH_POLL_MS = 100;

/** Why a page's work was cut short by the reader's input; the page is taken again. */
const INTERRUPTED = new Error("읽는 사람이 움직여 다음에 다시 해요");

interface Waiter {
  resolve(text: OcrPageText | null): void;
}

export class BookRecognition {
  readonly document: LoadedDocument;
  readonly #parts: RecognitionParts;
  readonly #pages: PageState[];
  readonly #life = new AbortController();
  /** Pages a search waits on, first asked first. */
  readonly #asked: number[] = [];
  readonly #waiters = new Map<number, Waiter[]>();
  #done = 0;
  #scanned = 0;
  #recognised = 0;
  /** Pages that need no recognition, or whose check failed. */
  #none = 0;
  #paused = false;
  #available: boolean | null = null;
  #message = "";
  #working: number | null = null;
  #wake: (() => void) | null = null;
  /** Settles when the work has ended (all done, or stopped); never rejects. */
  readonly finished: Promise<void>;

  constructor(parts: RecognitionParts) {
    this.#parts = parts;
    this.document = parts.doc;
    this.#pages = new Array<PageState>(parts.doc.pageCount).fill("unknown");
    this.finished = this.#run().catch((error: unknown) => {
      if (!this.#life.signal.aborted) console.warn("글자 인식이 멈췄어요", error);
    });
  }

  get progress(): RecognitionProgress {
    return {
      pageCount: this.#pages.length,
      done: this.#done,
      scanned: this.#scanned,
      recognised: this.#recognised,
      needing: this.#pages.length - this.#none,
      paused: this.#paused,
      available: this.#available,
      message: this.#message,
      forSearch: this.#asked.length > 0 || (this.#working !== null && this.#waiters.has(this.#working)),
    };
  }

  get stopped(): boolean {
    return this.#life.signal.aborted;
  }

  /** Pauses or resumes the work behind the reader; a search's pages are recognised either way. */
  setPaused(paused: boolean): void {
    if (paused === this.#paused) return;
    this.#paused = paused;
    this.#poke();
    this.#parts.changed();
  }

  /** Ends all work; pages still awaited answer null. */
  stop(): void {
    if (this.stopped) return;
    this.#life.abort();
    this.#answerAll(null);
    this.#poke();
  }

  /** The recognised words of a page, recognising it first if it needs it; null for a page that needs none. */
  textOf(pageIndex: number, signal: AbortSignal): Promise<OcrPageText | null> {
    const state = this.#pages[pageIndex];
    if (state === undefined || state === "none" || state === "failed" || this.stopped || this.#available === false) {
      return Promise.resolve(null);
    }
    if (typeof state === "object") return Promise.resolve(state);
    return new Promise<OcrPageText | null>((resolve, reject) => {
      const waiter: Waiter = {
        resolve: (text) => {
          signal.removeEventListener("abort", onAbort);
          resolve(text);
        },
      };
      const onAbort = () => {
        const left = (this.#waiters.get(pageIndex) ?? []).filter((other) => other !== waiter);
        if (left.length > 0) this.#waiters.set(pageIndex, left);
        else {
          this.#waiters.delete(pageIndex);
          const at = this.#asked.indexOf(pageIndex);
          if (at >= 0) this.#asked.splice(at, 1);
        }
        reject(signal.reason);
      };
      if (signal.aborted) {
        reject(signal.reason);
        return;
      }
      signal.addEventListener("abort", onAbort, { once: true });
      const waiters = this.#waiters.get(pageIndex);
      if (waiters) waiters.push(waiter);
      else this.#waiters.set(pageIndex, [waiter]);
      if (this.#working !== pageIndex && !this.#asked.includes(pageIndex)) this.#asked.push(pageIndex);
      this.#poke();
      this.#parts.changed();
    });
  }

  async #run(): Promise<void> {
    const { doc, host } = this.#parts;
    const signal = this.#life.signal;
    let stored: OcrPageText[];
    try {
      stored = await host.load(doc.path);
    } catch (error) {
      // Without the host's store every page would be recognised again on each open: better none.
      if (!signal.aborted) console.warn("저장된 글자를 읽지 못해 글자 인식을 하지 않아요", error);
      this.stop();
      return;
    }
    if (signal.aborted) return;
    for (const page of stored) {
      const index = page.page - 1;
      if (this.#pages[index] === "unknown") {
        this.#settle(index, page);
        this.#scanned += 1;
      }
    }
    if (stored.length > 0) this.#parts.changed();
    for (;;) {
      const page = this.#pick();
      if (page < 0) {
        this.#parts.rest?.(doc);
        if (this.#done === this.#pages.length) return;
        await new Promise<void>((resolve) => (this.#wake = resolve));
        this.#wake = null;
        if (signal.aborted) return;
        continue;
      }
      await this.#parts.quiet();
      if (signal.aborted) return;
      // The reader may have moved, or a search asked, while waiting.
      const chosen = this.#pick();
      if (chosen < 0) continue;
      // Both read every page's text: a search's reading goes first, its own pages excepted.
      if (this.#asked.length === 0 && this.#parts.searching?.()) {
        await new Promise((resolve) => setTimeout(resolve, SEARCH_POLL_MS));
        continue;
      }
      const asked = this.#asked.indexOf(chosen);
      if (asked >= 0) this.#asked.splice(asked, 1);
      this.#working = chosen;
      try {
        await this.#work(chosen, signal);
      } finally {
        this.#working = null;
      }
      if (signal.aborted) return;
      this.#parts.changed();
    }
  }

  #pick(): number {
    if (this.stopped) return -1;
    while (this.#asked.length > 0) {
      const page = this.#asked[0];
      if (this.#isOpen(page)) return page;
      this.#asked.shift();
    }
    if (this.#paused || this.#available === false) return -1;
    return nextPage(this.#pages.length, this.#parts.around(), (page) => this.#isOpen(page));
  }

  #isOpen(page: number): boolean {
    const state = this.#pages[page];
    return state === "unknown" || (state === "needed" && this.#available !== false);
  }

  async #work(page: number, life: AbortSignal): Promise<void> {
    const { doc, host } = this.#parts;
    const input = new AbortController();
    const stopListening = this.#parts.onReaderInput(() => input.abort(INTERRUPTED));
    try {
      // Only the page's own work in PDF.js is cut short: the host's cannot be, and its answer is worth keeping.
      const grey = await whileEither(life, input.signal, (signal) => this.#draw(page, signal));
      stopListening();
      if (grey === null || life.aborted) return;
      const holding = this.#holdWhileRecognising();
      let text: OcrPageText;
      try {
        text = await host.recognise(doc.path, page + 1, grey);
      } finally {
        holding();
      }
      if (life.aborted) return;
      this.#settle(page, text);
    } catch (error) {
      if (life.aborted || input.signal.aborted) return;
      console.warn(`${page + 1}쪽 글자 인식 실패`, error);
      this.#settle(page, "failed");
    } finally {
      stopListening();
    }
  }

  /** Asks the host to hold its work on each input of the reader until the returned function is called. */
  #holdWhileRecognising(): () => void {
    const { host } = this.#parts;
    if (!host.hold) return () => {};
    let last = -Infinity;
    return this.#parts.onReaderInput(() => {
      const now = performance.now();
      if (now - last < HOLD_EVERY_MS) return;
      last = now;
      host.hold?.(HOLD_MS).catch(() => {});
    });
  }

  /** The page's grey pixels when it needs recognition and recognition can run; null otherwise, or once signal aborts. */
  async #draw(page: number, signal: AbortSignal): Promise<GreyPage | null> {
    const { doc, host } = this.#parts;
    if (this.#pages[page] === "unknown") {
      const needs = await this.#parts.needs(doc, page, signal);
      if (signal.aborted) return null;
      if (!needs) {
        this.#settle(page, "none");
        return null;
      }
      this.#pages[page] = "needed";
      this.#scanned += 1;
      this.#parts.changed();
    }
    if (this.#available === null) {
      const status = await host.status();
      if (signal.aborted) return null;
      this.#available = status.available;
      if (!status.available) {
        this.#message = status.message;
        this.#answerAll(null);
      }
    }
    if (this.#available === false) return null;
    const grey = await this.#parts.grey(doc, page, signal);
    return signal.aborted ? null : grey;
  }

  #settle(page: number, state: "none" | "failed" | OcrPageText): void {
    const before = this.#pages[page];
    if (before === "unknown" || before === "needed") {
      this.#done += 1;
      // A stored page comes straight from unknown; a failed check says nothing about the page.
      if (state === "none" || (state === "failed" && before === "unknown")) this.#none += 1;
      else this.#recognised += 1;
    }
    this.#pages[page] = state;
    const waiters = this.#waiters.get(page);
    this.#waiters.delete(page);
    for (const waiter of waiters ?? []) waiter.resolve(typeof state === "object" ? state : null);
  }

  #answerAll(text: null): void {
    for (const waiters of this.#waiters.values()) for (const waiter of waiters) waiter.resolve(text);
    this.#waiters.clear();
    this.#asked.length = 0;
  }

  #poke(): void {
    this.#wake?.();
  }
}
