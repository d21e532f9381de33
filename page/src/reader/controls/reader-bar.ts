// The reader bar's fixed pieces: the back button, the book's title and the
// key hint under the book.
import { requireElement } from "../../shared/dom";
import type { ReaderControl } from "../reader-control";
import { TEXTS } from "../reader-texts";

export function isAppleSystem(userAgent: string): boolean {
  return /Mac|iPhone|iPad/.test(userAgent);
}

export class ReaderBar implements ReaderControl {
  readonly #title: HTMLElement;

  constructor(root: HTMLElement, onBack: () => void) {
    this.#title = requireElement(root, "[data-reader-title]", HTMLElement);
    const hint = requireElement(root, "[data-reader-hint]", HTMLElement);
    const back = requireElement(root, "[data-back]", HTMLButtonElement);
    hint.textContent = isAppleSystem(navigator.userAgent) ? TEXTS.hintApple : TEXTS.hint;
    back.addEventListener("click", () => onBack());
  }

  opening(title: string): void {
    this.#title.textContent = title;
  }
}
