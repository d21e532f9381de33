// The page's one transient message bar. A new message replaces the current
// one and its action, so only the latest removal can be undone.
import { requireElement } from "./dom";

export const TOAST_DURATION_MS = 5000;

export interface ToastAction {
  label: string;
  onClick: () => void;
}

export class Toast {
  readonly #bar: HTMLElement;
  readonly #text: HTMLElement;
  readonly #actionButton: HTMLButtonElement;
  #hideTimer: ReturnType<typeof setTimeout> | undefined;
  #action: (() => void) | undefined;

  constructor() {
    this.#bar = requireElement(document, "[data-toast]", HTMLElement);
    this.#text = requireElement(document, "[data-toast-text]", HTMLElement);
    this.#actionButton = requireElement(document, "[data-toast-action]", HTMLButtonElement);
    this.#actionButton.addEventListener("click", () => {
      const action = this.#action;
      try {
        action?.();
      } finally {
        this.hide();
      }
    });
  }

  show(text: string, action?: ToastAction): void {
    this.#text.textContent = text;
    this.#action = action?.onClick;
    this.#actionButton.textContent = action?.label ?? "";
    this.#actionButton.hidden = action === undefined;
    this.#bar.hidden = false;
    if (this.#hideTimer !== undefined) clearTimeout(this.#hideTimer);
    this.#hideTimer = setTimeout(() => this.hide(), TOAST_DURATION_MS);
  }

  /** The pending timer is left to run: firing later it only hides again. */
  hide(): void {
    this.#bar.hidden = true;
    this.#action = undefined;
  }
}
