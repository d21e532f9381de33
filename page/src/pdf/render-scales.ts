// What the PDF.js worker must know so that a JPEG decoded to its drawn size is
// never drawn larger: the largest render in flight. Every render claims its
// scale before PDF.js asks the worker for anything, and keeps the claim until
// its page has been cleaned up, so a decode always happens under a claim at
// least as large as the render it is for. Renders of one page take turns, each
// starting on a clean page: PDF.js would otherwise hand a second render the
// operator list and images it is still building for the first, decoded for
// the first one's size.

/** What a render needs of a PDF.js page: cleanup() is true once nothing of an earlier render is kept. */
export interface CleanablePage {
  cleanup(): boolean;
}

/** How long a page may stay busy after its renders ended (PDF.js drops a cancelled one's list after 100 ms). */
const CLEAN_WAIT_MS = 25;
const CLEAN_TRIES = 200;

const sleep = (ms: number) => new Promise<void>((resolve) => setTimeout(resolve, ms));

export class RenderScales {
  readonly #post: (scale: number) => void;
  readonly #claims = new Map<symbol, number>();
  readonly #turns = new WeakMap<CleanablePage, Promise<void>>();
  #said = 0;

  /** post tells the worker the largest scale in flight (0: none). */
  constructor(post: (scale: number) => void) {
    this.#post = post;
  }

  /** The largest scale claimed now; 0 when nothing renders. */
  get largest(): number {
    return Math.max(0, ...this.#claims.values());
  }

  /**
   * Waits for the page's turn and a clean page, then claims scale. The
   * returned function gives the turn and the claim back; call it after the
   * render's own cleanup. Once signal aborts (the open was closed, and its
   * pages will never come clean) the wait for a clean page ends at once.
   */
  async enter(page: CleanablePage, scale: number, signal?: AbortSignal): Promise<() => void> {
    const before = this.#turns.get(page) ?? Promise.resolve();
    let endTurn!: () => void;
    const ended = new Promise<void>((resolve) => (endTurn = resolve));
    const turn = before.then(() => ended);
    this.#turns.set(page, turn);
    await before;
    // Nothing of an earlier render may be shared; after many tries the render goes on rather than hang.
    for (let tries = 0; !page.cleanup() && !signal?.aborted && tries < CLEAN_TRIES; tries++) await sleep(CLEAN_WAIT_MS);
    const key = Symbol();
    this.#claims.set(key, scale);
    // Said on every render, so that a worker started afresh learns it too.
    this.#say(true);
    let released = false;
    return () => {
      if (released) return;
      released = true;
      this.#claims.delete(key);
      this.#say(false);
      endTurn();
      if (this.#turns.get(page) === turn) this.#turns.delete(page);
    };
  }

  #say(always: boolean): void {
    const largest = this.largest;
    if (!always && largest === this.#said) return;
    this.#said = largest;
    this.#post(largest);
  }
}
