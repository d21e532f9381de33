// The bar button that sets whether the cover stands alone on the right.
// Meaningless one page at a time, so hidden then.
import { requireElement } from "../../shared/dom";
import type { ReaderCommands, ReaderControl } from "../reader-control";
import type { ReaderState } from "../reader-state";
import { TEXTS } from "../reader-texts";

export class CoverToggle implements ReaderControl {
  readonly #state: ReaderState;
  readonly #button: HTMLButtonElement;

  constructor(root: HTMLElement, state: ReaderState, commands: ReaderCommands) {
    this.#state = state;
    this.#button = requireElement(root, "[data-cover-toggle]", HTMLButtonElement);
    this.#button.title = TEXTS.coverTooltip;
    this.#button.addEventListener("click", () => {
      if (state.hasDocument) void commands.changeLayout({ isCoverSingle: !state.isCoverSingle });
    });
  }

  layoutChanged(): void {
    const { isSinglePage, isCoverSingle } = this.#state;
    this.#button.hidden = isSinglePage;
    this.#button.textContent = isCoverSingle ? TEXTS.coverOn : TEXTS.coverOff;
    this.#button.setAttribute("aria-pressed", String(isCoverSingle));
  }
}
