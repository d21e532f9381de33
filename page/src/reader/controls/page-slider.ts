// Where the reader is: the page label in the bar and the slider under the
// book, which previews the label while it moves and jumps once let go.
// It runs the way the book reads.
import { requireElement } from "../../shared/dom";
import type { ReaderCommands, ReaderControl } from "../reader-control";
import type { ReaderState } from "../reader-state";
import { spreadLabel } from "../spread";

export class PageSlider implements ReaderControl {
  readonly #state: ReaderState;
  readonly #label: HTMLElement;
  readonly #slider: HTMLInputElement;

  constructor(root: HTMLElement, state: ReaderState, commands: ReaderCommands) {
    this.#state = state;
    this.#label = requireElement(root, "[data-page-label]", HTMLElement);
    this.#slider = requireElement(root, "[data-page-slider]", HTMLInputElement);
    const slider = this.#slider;
    slider.addEventListener("input", () => {
      if (state.hasDocument) this.#label.textContent = spreadLabel(state.geometry, Number(slider.value));
    });
    slider.addEventListener("change", () => {
      void commands.goToSpread(Number(slider.value));
      slider.blur();
    });
  }

  opening(): void {
    this.#refresh();
    this.#label.textContent = "";
  }

  failed(): void {
    this.#refresh();
    this.#label.textContent = "";
  }

  layoutChanged(): void {
    this.#refresh();
  }

  moved(): void {
    const state = this.#state;
    this.#slider.value = String(state.spread);
    this.#label.textContent = spreadLabel(state.geometry, state.spread);
  }

  /** The slider's range follows the book's spreads, starting at the right in a right-to-left book; without a book it stays still. */
  #refresh(): void {
    this.#slider.dir = this.#state.isRightToLeft ? "rtl" : "ltr";
    this.#slider.max = String(Math.max(0, this.#state.spreadCount - 1));
    this.#slider.disabled = !this.#state.hasDocument;
  }
}
