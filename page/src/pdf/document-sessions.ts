// PDF.js keeps every byte range it has read for as long as a document stays
// open, so paging through a big scanned book grows without end. Once an open
// has read more than its budget, the file is opened again behind the reader's
// back and the old open closes when its last render is done. Pure bookkeeping:
// opening and closing are given.

export interface Session {
  /** Bytes this open has read from the file so far. */
  bytesRead(): number;
}

export interface SessionSource<S extends Session> {
  open(): Promise<S>;
  close(session: S): Promise<void>;
}

interface Tracked {
  users: number;
  retired: boolean;
}

export class DocumentSessions<S extends Session> {
  readonly #source: SessionSource<S>;
  readonly #budget: number;
  readonly #onSwap: (next: S) => void;
  readonly #tracked = new Map<S, Tracked>();
  #current: S;
  /** Bytes the current open may hold before it is replaced; raised after a failed replacement. */
  #limit: number;
  #renewing: Promise<void> | null = null;
  #closed = false;

  constructor(first: S, source: SessionSource<S>, budget: number, onSwap: (next: S) => void = () => {}) {
    this.#current = first;
    this.#source = source;
    this.#budget = budget;
    this.#limit = budget;
    this.#onSwap = onSwap;
    this.#tracked.set(first, { users: 0, retired: false });
  }

  get current(): S {
    return this.#current;
  }

  /** Settles once a replacement under way has finished; for tests and benchmarks. */
  get renewing(): Promise<void> {
    return this.#renewing ?? Promise.resolve();
  }

  /** Runs work on the current open, which stays open until the work is done. */
  async use<T>(work: (session: S) => Promise<T>): Promise<T> {
    const session = this.#current;
    const tracked = this.#tracked.get(session);
    if (tracked) tracked.users += 1;
    try {
      return await work(session);
    } finally {
      if (tracked) {
        tracked.users -= 1;
        if (tracked.retired && tracked.users === 0) this.#release(session);
      }
      this.#renewIfDue();
    }
  }

  /** Closes every open, the one being made included. */
  async close(): Promise<void> {
    if (this.#closed) return;
    this.#closed = true;
    const sessions = [...this.#tracked.keys()];
    this.#tracked.clear();
    // An open still being made is closed as soon as it is done.
    await Promise.all(sessions.map((session) => this.#source.close(session).catch(() => {})));
  }

  #renewIfDue(): void {
    if (this.#closed || this.#renewing || this.#current.bytesRead() < this.#limit) return;
    this.#renewing = this.#source.open().then(
      (next) => {
        this.#renewing = null;
        if (this.#closed) {
          this.#source.close(next).catch(() => {});
          return;
        }
        const old = this.#current;
        this.#current = next;
        this.#limit = this.#budget;
        this.#tracked.set(next, { users: 0, retired: false });
        this.#onSwap(next);
        const tracked = this.#tracked.get(old);
        if (!tracked) return;
        tracked.retired = true;
        if (tracked.users === 0) this.#release(old);
      },
      () => {
        // The open still works: try again after another budget's worth.
        this.#renewing = null;
        this.#limit = this.#current.bytesRead() + this.#budget;
      },
    );
  }

  #release(session: S): void {
    this.#tracked.delete(session);
    this.#source.close(session).catch(() => {});
  }
}
