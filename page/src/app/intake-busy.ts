// Shows that books are being looked for while any folder scan runs; a scan
// that ends quickly never shows it, so small intakes do not flicker.
import { requireElement } from "../shared/dom";

export const BUSY_DELAY_MS = 250;

export class IntakeBusy {
  readonly #element: HTMLElement;
  #running = 0;
  #showTimer: ReturnType<typeof setTimeout> | undefined;

  constructor(root: ParentNode = document) {
    this.#element = requireElement(root, "[data-intake-busy]", HTMLElement);
  }

  get isShown(): boolean {
    return !this.#element.hidden;
  }

  /** Marks one scan as started; returns the function that ends it (once). */
  begin(): () => void {
    this.#running += 1;
    if (this.#running === 1) {
      this.#showTimer = setTimeout(() => {
        this.#showTimer = undefined;
        this.#element.hidden = false;
      }, BUSY_DELAY_MS);
    }
    let ended = false;
    return () => {
      if (ended) return;
      ended = true;
      this.#running -= 1;
      if (this.#running > 0) return;
      if (this.#showTimer !== undefined) clearTimeout(this.#showTimer);
      this.#showTimer = undefined;
      this.#element.hidden = true;
    };
  }
}
