// A second open of a book for work nobody is looking at (find's text,
// recognition's checks and drawing), so that it never holds the reader's
// PDF.js worker from a turn. Opened on first use, closed with the book. When
// it cannot be opened the work goes to the reader's own open instead, as it
// did before there was a second one.
//
// An open is retired once it has read its budget, or when its work rests
// (recognition paused or done): it closes as soon as the work on it is over,
// and the next work opens the book afresh, so that the bytes it read go with
// it. Pure bookkeeping: opening and closing are given.

export interface BackgroundSource<D> {
  open(): Promise<D>;
  /** `idle` when no open follows at once: the work rests or the book closed, not renewed. */
  close(doc: D, idle: boolean): Promise<void>;
  /** False once an open was closed or lost a range read. */
  isOpen(doc: D): boolean;
  /** Bytes the open has read from the file so far. */
  bytesRead(doc: D): number;
}

export class BackgroundDocument<D> {
  readonly #reader: D;
  readonly #source: BackgroundSource<D>;
  readonly #budget: number;
  #opening: Promise<D | null> | null = null;
  /** The open new work goes to, once #opening has given it. */
  #current: D | null = null;
  /** Work running on each open; one no longer current closes once its count is back to none. */
  readonly #users = new Map<D, number>();
  /** Opens let go because the work rests, rather than renewed, still in use. */
  readonly #rested = new Set<D>();
  #failed = false;
  #closed = false;

  constructor(reader: D, source: BackgroundSource<D>, budget = Number.POSITIVE_INFINITY) {
    this.#reader = reader;
    this.#source = source;
    this.#budget = budget;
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
    if (this.#opening === opening) this.#current = doc;
    if (this.#source.isOpen(doc)) return doc;
    // It lost a range read: one fresh open, then the reader's.
    if (!again) return this.#reader;
    if (this.#opening === opening) {
      this.#forget();
      // Work still on it closes it when done.
      if (!this.#users.has(doc)) this.#source.close(doc, false).catch(() => {});
    }
    return this.get(false);
  }

  /**
   * Runs work on the open `get` gives, which stays open until the work is
   * done; an open that has read its budget is retired after.
   */
  async use<T>(work: (doc: D) => Promise<T>): Promise<T> {
    let doc = await this.get();
    // Retired while this work waited for it: the next open.
    if (doc !== this.#reader && !this.#source.isOpen(doc)) doc = await this.get();
    if (doc === this.#reader) return work(doc);
    this.#users.set(doc, (this.#users.get(doc) ?? 0) + 1);
    try {
      return await work(doc);
    } finally {
      const left = (this.#users.get(doc) ?? 1) - 1;
      if (this.#current === doc && this.#source.bytesRead(doc) >= this.#budget) this.#forget();
      if (left > 0) this.#users.set(doc, left);
      else {
        this.#users.delete(doc);
        const rested = this.#rested.delete(doc);
        if (this.#current !== doc && !this.#closed) this.#source.close(doc, rested).catch(() => {});
      }
    }
  }

  /** Lets the current open go once the work on it is over; the next work opens the book again. */
  rest(): void {
    const doc = this.#current;
    if (doc === null || this.#closed) return;
    this.#forget();
    if (this.#users.has(doc)) this.#rested.add(doc);
    else this.#source.close(doc, true).catch(() => {});
  }

  /** Closes the background open, one still being made included; later work goes to the reader's open. */
  async close(): Promise<void> {
    if (this.#closed) return;
    this.#closed = true;
    const doc = await this.#opening;
    const opens = new Set([...this.#users.keys(), ...(doc ? [doc] : [])]);
    this.#users.clear();
    this.#rested.clear();
    await Promise.all([...opens].map((open) => this.#source.close(open, true).catch(() => {})));
  }

  #forget(): void {
    this.#opening = null;
    this.#current = null;
  }

  async #open(): Promise<D | null> {
    try {
      const doc = await this.#source.open();
      if (this.#closed) {
        await this.#source.close(doc, true).catch(() => {});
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
