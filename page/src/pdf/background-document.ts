// A second open of a book for work nobody is looking at (find's text,
// recognition's checks and drawing), so that it never holds the reader's
// PDF.js worker from a turn. Opened on first use, closed with the book. When
// it cannot be opened the work goes to the reader's own open instead, as it
// did before there was a second one. Pure bookkeeping: opening and closing are
// given.

export interface BackgroundSource<D> {
  open(): Promise<D>;
  close(doc: D): Promise<void>;
  /** False once an open was closed or lost a range read. */
  isOpen(doc: D): boolean;
}

export class BackgroundDocument<D> {
  readonly #reader: D;
  readonly #source: BackgroundSource<D>;
  #opening: Promise<D | null> | null = null;
  #failed = false;
  #closed = false;

  constructor(reader: D, source: BackgroundSource<D>) {
    this.#reader = reader;
    this.#source = source;
  }

  /** True once an open failed: the work runs on the reader's open from then on. */
  get failed(): boolean {
    return this.#failed;
  }

  /** The open to work on: the background one, opened now if need be, or the reader's when it cannot be had. */
  async get(again = true): Promise<D> {
    if (this.#closed || this.#failed) return this.#reader;
    const opening = (this.#opening ??= this.#open());
    const doc = await opening;
    if (doc === null) return this.#reader;
    if (this.#source.isOpen(doc)) return doc;
    // It lost a range read: one fresh open, then the reader's.
    if (!again) return this.#reader;
    if (this.#opening === opening) this.#opening = null;
    return this.get(false);
  }

  /** Closes the background open, one still being made included; later work goes to the reader's open. */
  async close(): Promise<void> {
    if (this.#closed) return;
    this.#closed = true;
    const doc = await this.#opening;
    if (doc) await this.#source.close(doc).catch(() => {});
  }

  async #open(): Promise<D | null> {
    try {
      const doc = await this.#source.open();
      if (this.#closed) {
        await this.#source.close(doc).catch(() => {});
        return null;
      }
      return doc;
    } catch (error) {
      if (!this.#closed) console.warn("책을 따로 열지 못해 찾기와 글자 인식이 읽는 화면과 함께 일해요", error);
      this.#failed = true;
      return null;
    }
  }
}
