// The last few opened documents, most recent last, so going back to a book
// just read needs no reload. Pure bookkeeping: opening and closing are given.

export interface DocumentSource<D, O = never> {
  /** `options` come from the open that made the entry; later opens of the same path reuse it. */
  open(path: string, options?: O): Promise<D>;
  close(doc: D): Promise<void>;
  /** Paths with equal keys name one document. */
  keyOf(path: string): string;
  /** False for a document that can no longer be used (it lost its file data). */
  isOpen?(doc: D): boolean;
}

interface Entry<D> {
  promise: Promise<D>;
  /** Set once the open has fulfilled. */
  doc?: D;
}

export class DocumentCache<D, O = never> {
  readonly #source: DocumentSource<D, O>;
  readonly #capacity: number;
  /** Insertion order is recency order: first = least recently opened. */
  readonly #entries = new Map<string, Entry<D>>();

  constructor(source: DocumentSource<D, O>, capacity: number) {
    this.#source = source;
    this.#capacity = capacity;
  }

  open(path: string, options?: O): Promise<D> {
    const key = this.#source.keyOf(path);
    const found = this.#entries.get(key);
    if (found) {
      this.#entries.delete(key);
      if (found.doc === undefined || this.#isOpen(found.doc)) {
        this.#entries.set(key, found);
        return found.promise;
      }
      // A broken document would fail every render: open the file afresh.
      this.#release(found);
    }

    const entry: Entry<D> = { promise: this.#source.open(path, options) };
    entry.promise.then(
      (doc) => {
        entry.doc = doc;
      },
      () => {
        if (this.#entries.get(key) === entry) this.#entries.delete(key);
      },
    );
    this.#entries.set(key, entry);

    while (this.#entries.size > this.#capacity) {
      const oldest = this.#entries.entries().next();
      if (oldest.done) break;
      const [oldestKey, oldestEntry] = oldest.value;
      this.#entries.delete(oldestKey);
      this.#release(oldestEntry);
    }
    return entry.promise;
  }

  forget(path: string): void {
    const key = this.#source.keyOf(path);
    const entry = this.#entries.get(key);
    if (!entry) return;
    this.#entries.delete(key);
    this.#release(entry);
  }

  #isOpen(doc: D): boolean {
    return this.#source.isOpen?.(doc) ?? true;
  }

  /** Closes the entry's document once its open has fulfilled; failures concern no one. */
  #release(entry: Entry<D>): void {
    entry.promise.then(
      async (doc) => {
        try {
          await this.#source.close(doc);
        } catch {
          // Nothing to tell: the document is gone either way.
        }
      },
      () => {},
    );
  }
}
