// The password dialog over the reader. The password goes straight to the
// caller's promise; the field is emptied as soon as the dialog closes.
import { requireElement } from "../shared/dom";

export class PasswordDialog {
  readonly #dialog: HTMLDialogElement;
  readonly #title: HTMLElement;
  readonly #input: HTMLInputElement;
  readonly #error: HTMLElement;
  #answer: ((password: string | null) => void) | null = null;

  constructor(root: ParentNode) {
    this.#dialog = requireElement(root, "[data-password]", HTMLDialogElement);
    this.#title = requireElement(this.#dialog, "[data-password-title]", HTMLElement);
    this.#input = requireElement(this.#dialog, "[data-password-input]", HTMLInputElement);
    this.#error = requireElement(this.#dialog, "[data-password-error]", HTMLElement);
    const form = requireElement(this.#dialog, "[data-password-form]", HTMLFormElement);
    const cancel = requireElement(this.#dialog, "[data-password-cancel]", HTMLElement);

    form.addEventListener("submit", (event) => {
      event.preventDefault();
      this.#finish(this.#input.value);
    });
    cancel.addEventListener("click", () => this.#finish(null));
    // Escape closes a modal dialog by itself: that is a cancel too.
    this.#dialog.addEventListener("cancel", (event) => {
      event.preventDefault();
      this.#finish(null);
    });
    // Keys typed here are the password's, never the reader's.
    this.#dialog.addEventListener("keydown", (event) => event.stopPropagation());
  }

  get isOpen(): boolean {
    return this.#dialog.open;
  }

  /** Asks for the password of the book titled `title`; null when the reader cancels. */
  ask(title: string, reason: "needed" | "wrong"): Promise<string | null> {
    // A second ask ends the first as cancelled.
    this.#finish(null);
    this.#title.textContent = title;
    this.#error.hidden = reason !== "wrong";
    this.#input.value = "";
    if (!this.#dialog.open) this.#dialog.showModal();
    this.#input.focus();
    return new Promise((resolve) => {
      this.#answer = resolve;
    });
  }

  /** Closes the dialog as cancelled, e.g. when the reader closes the book. */
  dismiss(): void {
    this.#finish(null);
  }

  #finish(password: string | null): void {
    const answer = this.#answer;
    this.#answer = null;
    this.#input.value = "";
    if (this.#dialog.open) this.#dialog.close();
    answer?.(password);
  }
}
