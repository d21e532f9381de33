// Small renders for the page overview, kept behind the reader's own: one at a
// time, each only once the page cache has nothing queued or running, so a
// spread asked for meanwhile waits for at most the one small render under way.
// The page with the best (lowest) priority goes first; pages no longer wanted
// are dropped before they start.
import type { Picture } from "./bitmap-cache";

export interface ThumbnailParts {
  /** Renders a page (0-based) this many device pixels tall. */
  render(page: number, height: number): Promise<Picture>;
  /** Settles once the reader's own renders are done. */
  idle(): Promise<void>;
  /** Takes a finished picture; it is the receiver's to close. */
  deliver(page: number, picture: Picture): void;
  /** Lower goes first. */
  priority(page: number): number;
}

export class ThumbnailQueue {
  readonly #parts: ThumbnailParts;
  readonly #wanted = new Set<number>();
  #height = 0;
  #generation = 0;
  #running = false;
  /** The page being rendered now: asking for it again would render it twice. */
  #rendering: number | undefined;
  #waiters: (() => void)[] = [];

  constructor(parts: ThumbnailParts) {
    this.#parts = parts;
  }

  get pending(): number {
    return this.#wanted.size;
  }

  /** Drops everything wanted and anything under way; later pictures render this tall. */
  reset(height: number): void {
    this.#generation += 1;
    this.#wanted.clear();
    this.#height = height;
  }

  /** Resolves once nothing is wanted or being rendered. */
  settled(): Promise<void> {
    if (!this.#running && this.#wanted.size === 0) return Promise.resolve();
    return new Promise((resolve) => this.#waiters.push(resolve));
  }

  #wake(): void {
    const waiters = this.#waiters;
    this.#waiters = [];
    for (const resolve of waiters) resolve();
  }

  want(page: number): void {
    if (page === this.#rendering) return;
    this.#wanted.add(page);
    void this.#pump();
  }

  drop(page: number): void {
    this.#wanted.delete(page);
  }

  /** Wants these pages and no others; a render under way still finishes. */
  wantOnly(pages: Iterable<number>): void {
    this.#wanted.clear();
    for (const page of pages) if (page !== this.#rendering) this.#wanted.add(page);
    if (this.#wanted.size > 0) void this.#pump();
  }

  #next(): number | undefined {
    let best: number | undefined;
    let bestPriority = Infinity;
    for (const page of this.#wanted) {
      const priority = this.#parts.priority(page);
      if (priority < bestPriority) {
        best = page;
        bestPriority = priority;
      }
    }
    return best;
  }

  async #pump(): Promise<void> {
    if (this.#running) return;
    this.#running = true;
    try {
      while (this.#wanted.size > 0) {
        const generation = this.#generation;
        await this.#parts.idle();
        if (generation !== this.#generation) continue;
        const page = this.#next();
        if (page === undefined) break;
        this.#wanted.delete(page);
        this.#rendering = page;
        let picture: Picture = null;
        try {
          picture = await this.#parts.render(page, this.#height);
        } catch {
          // An unreadable page keeps its blank thumbnail.
        } finally {
          this.#rendering = undefined;
        }
        if (generation !== this.#generation) picture?.close();
        else this.#parts.deliver(page, picture);
      }
    } finally {
      this.#running = false;
      if (this.#wanted.size === 0) this.#wake();
    }
  }
}
