// Closes the book's background open (find's text, recognition) when the reader
// leaves the book. The reader's own open stays in the document cache for a
// quick return; the background one would only hold memory until then.
import type { LoadedDocument } from "../pdf/types";
import type { ReaderControl } from "./reader-control";
import type { ReaderState } from "./reader-state";

export class BackgroundCloser implements ReaderControl {
  readonly #state: ReaderState;
  readonly #close: (doc: LoadedDocument) => Promise<void>;
  #doc: LoadedDocument | null = null;

  constructor(state: ReaderState, close: (doc: LoadedDocument) => Promise<void>) {
    this.#state = state;
    this.#close = close;
  }

  opened(): void {
    const doc = this.#state.document;
    if (doc !== this.#doc) this.#release();
    this.#doc = doc;
  }

  opening(): void {
    this.#release();
  }

  failed(): void {
    this.#release();
  }

  closed(): void {
    this.#release();
  }

  #release(): void {
    const doc = this.#doc;
    this.#doc = null;
    if (doc !== null) void this.#close(doc).catch(() => {});
  }
}
