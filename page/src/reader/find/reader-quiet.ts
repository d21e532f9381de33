// When the reader is quiet enough for a search to read the next page's text:
// no render in flight, no turn playing, and no key, wheel or press on the
// reader for a moment. Reading a page's text takes the PDF.js worker and a
// share of the processor, which a turn the reader just asked for needs more.
import { ownsTypedKeys } from "../../shared/dom";

/** How long after the reader's last key, wheel or press a search waits before reading on. */
export const INPUT_QUIET_MS = 400;
const ANIMATION_POLL_MS = 50;

export interface QuietParts {
  root: HTMLElement;
  /** A turn is playing. */
  readonly animating: () => boolean;
  /** Resolves once no render is queued or running. */
  rendersSettled(): Promise<void>;
  now?: () => number;
}

const sleep = (ms: number) => new Promise<void>((resolve) => setTimeout(resolve, ms));

export class ReaderQuiet {
  readonly #parts: QuietParts;
  readonly #now: () => number;
  #lastInput = -Infinity;
  readonly #listeners = new Set<() => void>();

  constructor(parts: QuietParts) {
    this.#parts = parts;
    this.#now = parts.now ?? (() => performance.now());
    const touched = () => {
      this.#lastInput = this.#now();
      for (const listener of this.#listeners) listener();
    };
    // Keys typed into a field (the find bar's own) start a new search rather than hold one back.
    window.addEventListener(
      "keydown",
      (event) => {
        if (!parts.root.hidden && !ownsTypedKeys(event.target)) touched();
      },
      { capture: true },
    );
    parts.root.addEventListener("wheel", touched, { capture: true, passive: true });
    parts.root.addEventListener("pointerdown", touched, { capture: true });
  }

  /** Calls `listener` on each key, wheel or press on the reader, until the returned function is called. */
  onInput(listener: () => void): () => void {
    this.#listeners.add(listener);
    return () => this.#listeners.delete(listener);
  }

  /** Resolves once the reader is quiet. */
  async wait(): Promise<void> {
    for (;;) {
      await this.#parts.rendersSettled();
      const sinceInput = this.#now() - this.#lastInput;
      if (this.#parts.animating()) await sleep(ANIMATION_POLL_MS);
      else if (sinceInput < INPUT_QUIET_MS) await sleep(INPUT_QUIET_MS - sinceInput);
      else return;
    }
  }
}
