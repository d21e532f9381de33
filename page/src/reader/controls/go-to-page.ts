// Go to a page by its number: Ctrl+G or a click on the page label turns the
// label into a field; Enter jumps to the spread holding that page, Escape or
// leaving the field brings the label back. A number that is not a page of
// this book shakes the field and says which numbers are, and nothing moves.
import { requireElement } from "../../shared/dom";
import { parsePageNumber } from "../page-number";
import type { ReaderCommands, ReaderControl } from "../reader-control";
import type { ReaderState } from "../reader-state";
import { TEXTS } from "../reader-texts";
import { spreadOfPage } from "../spread";

export const GOTO_ERROR_MS = 3000;

export class GoToPage implements ReaderControl {
  readonly #state: ReaderState;
  readonly #commands: ReaderCommands;
  readonly #label: HTMLElement;
  readonly #field: HTMLInputElement;
  readonly #error: HTMLElement;
  #errorTimer: ReturnType<typeof setTimeout> | undefined;

  constructor(root: HTMLElement, state: ReaderState, commands: ReaderCommands) {
    this.#state = state;
    this.#commands = commands;
    this.#label = requireElement(root, "[data-page-label]", HTMLElement);
    this.#field = requireElement(root, "[data-goto]", HTMLInputElement);
    this.#error = requireElement(root, "[data-goto-error]", HTMLElement);
    this.#label.title = TEXTS.gotoTooltip;
    this.#field.setAttribute("aria-label", TEXTS.gotoField);
    this.#label.addEventListener("click", () => this.open());
    this.#field.addEventListener("keydown", (event) => {
      if (event.code === "Enter" || event.code === "NumpadEnter") {
        event.preventDefault();
        this.#submit();
      } else if (event.code === "Escape") {
        event.preventDefault();
        this.close();
      }
    });
    this.#field.addEventListener("blur", () => this.close());
    this.#field.addEventListener("animationend", () => this.#field.classList.remove("is-shaking"));
  }

  get isOpen(): boolean {
    return !this.#field.hidden;
  }

  open(): void {
    if (!this.#state.hasDocument) return;
    this.#field.value = String(this.#state.firstPage + 1);
    this.#label.hidden = true;
    this.#field.hidden = false;
    this.#field.focus();
    this.#field.select();
  }

  close(): void {
    if (!this.isOpen) return;
    this.#field.hidden = true;
    this.#label.hidden = false;
    this.#field.classList.remove("is-shaking");
    this.#hideError();
    if (document.activeElement === this.#field) this.#field.blur();
  }

  opening(): void {
    this.close();
  }

  failed(): void {
    this.close();
  }

  closed(): void {
    this.close();
  }

  #submit(): void {
    const pageCount = this.#state.document?.pageCount ?? 0;
    const page = parsePageNumber(this.#field.value, pageCount);
    if (page === null) {
      this.#refuse(pageCount);
      return;
    }
    this.close();
    void this.#commands.goToSpread(spreadOfPage(this.#state.geometry, page - 1));
  }

  #refuse(pageCount: number): void {
    const field = this.#field;
    field.classList.remove("is-shaking");
    // Read back so the animation starts again on a second refusal.
    void field.offsetWidth;
    field.classList.add("is-shaking");
    field.setAttribute("aria-invalid", "true");
    this.#error.textContent = TEXTS.gotoInvalid(pageCount);
    this.#error.hidden = false;
    clearTimeout(this.#errorTimer);
    this.#errorTimer = setTimeout(() => this.#hideError(), GOTO_ERROR_MS);
  }

  #hideError(): void {
    clearTimeout(this.#errorTimer);
    this.#errorTimer = undefined;
    this.#error.hidden = true;
    this.#field.removeAttribute("aria-invalid");
  }
}
