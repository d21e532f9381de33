// The reader bar's status of text recognition for the open book: progress,
// a click to pause or resume it, or why it cannot run. Hidden for a book with
// no scanned page found. The count is of pages that need recognition: those
// recognised out of the scans found and the pages not checked yet, so that a
// text book with two scanned pages ends at 2/2; the finished count stays,
// telling the reader that the book's scans can be searched. It starts the book's recognition when the book is
// open and stops it when the book goes. A pause holds for the open book only:
// a book opened paused would never show that it has scans to recognise.
import { requireElement } from "../../shared/dom";
import { BookRecognition, type RecognitionParts, type RecognitionProgress } from "../recognition/book-recognition";
import type { ReaderControl } from "../reader-control";
import type { ReaderState } from "../reader-state";
import { TEXTS } from "../reader-texts";

/** What recognition needs besides the book, the reader's quiet and its position. */
export type RecognitionServices = Pick<RecognitionParts, "host" | "needs" | "grey" | "rest">;

export interface StatusView {
  hidden: boolean;
  text: string;
  /** Paused by the reader. */
  pressed: boolean;
  disabled: boolean;
  title: string;
}

export function statusView(progress: RecognitionProgress | null): StatusView {
  const off: StatusView = { hidden: true, text: "", pressed: false, disabled: true, title: "" };
  if (progress === null || progress.scanned === 0) return off;
  if (progress.available === false) {
    return { hidden: false, text: progress.message || TEXTS.ocrMissing, pressed: false, disabled: true, title: "" };
  }
  const finished = progress.done >= progress.pageCount;
  return {
    hidden: false,
    text: (progress.paused && !finished ? TEXTS.ocrPaused : TEXTS.ocrProgress)(progress.recognised, progress.needing),
    pressed: progress.paused && !finished,
    disabled: finished,
    title: finished ? "" : progress.paused ? TEXTS.ocrResumeTooltip : TEXTS.ocrPauseTooltip,
  };
}

export interface RecognitionStatusParts {
  root: HTMLElement;
  state: ReaderState;
  services: RecognitionServices;
  /** Resolves once the reader is quiet. */
  quiet(): Promise<void>;
  /** Calls the listener on each key, wheel or press on the reader; gives the function that stops it. */
  onReaderInput(listener: () => void): () => void;
  /** The progress changed (a search may be waiting on it). */
  changed(): void;
  /** A search is reading the book's pages. */
  searching?(): boolean;
}

export class RecognitionStatus implements ReaderControl {
  readonly #parts: RecognitionStatusParts;
  readonly #button: HTMLButtonElement;
  #book: BookRecognition | null = null;

  constructor(parts: RecognitionStatusParts) {
    this.#parts = parts;
    this.#button = requireElement(parts.root, "[data-ocr-status]", HTMLButtonElement);
    this.#button.addEventListener("click", () => {
      const book = this.#book;
      if (book !== null && !book.stopped) book.setPaused(!book.progress.paused);
    });
    this.#show();
  }

  /** The open book's recognition; null when none is open. */
  get current(): BookRecognition | null {
    return this.#book;
  }

  opened(): void {
    const { state, services } = this.#parts;
    const doc = state.document;
    if (doc === null || this.#book?.document === doc) return;
    this.#stop();
    const book: BookRecognition = new BookRecognition({
      ...services,
      doc,
      quiet: this.#parts.quiet,
      onReaderInput: this.#parts.onReaderInput,
      searching: this.#parts.searching,
      around: () => (state.hasDocument ? Math.max(0, state.firstPage) : 0),
      changed: () => {
        if (this.#book !== book) return;
        this.#show();
        this.#parts.changed();
      },
    });
    this.#book = book;
    this.#show();
  }

  opening(): void {
    this.#stop();
  }

  failed(): void {
    this.#stop();
  }

  closed(): void {
    this.#stop();
  }

  #stop(): void {
    this.#book?.stop();
    this.#book = null;
    this.#show();
  }

  #show(): void {
    const view = statusView(this.#book?.progress ?? null);
    const button = this.#button;
    button.hidden = view.hidden;
    button.textContent = view.text;
    button.disabled = view.disabled;
    button.title = view.title;
    button.setAttribute("aria-pressed", String(view.pressed));
  }
}
