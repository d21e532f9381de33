// A plain library screen until the full one with covers takes its place:
// the empty state, or the shelf heading with the number of books.
import { requireElement } from "../shared/dom";
import type { LibraryScreen } from "./intake";

export class PlainShelf implements LibraryScreen {
  readonly #root: HTMLElement;
  readonly #store: { readonly books: readonly unknown[] };
  readonly #empty: HTMLElement;
  readonly #shelf: HTMLElement;
  readonly #count: HTMLElement;

  constructor(root: HTMLElement, store: { readonly books: readonly unknown[] }) {
    this.#root = root;
    this.#store = store;
    this.#empty = requireElement(root, "[data-empty]", HTMLElement);
    this.#shelf = requireElement(root, "[data-shelf]", HTMLElement);
    this.#count = requireElement(root, "[data-book-count]", HTMLElement);
  }

  show(): void {
    this.#root.hidden = false;
    this.render();
  }

  hide(): void {
    this.#root.hidden = true;
  }

  render(): void {
    const count = this.#store.books.length;
    this.#empty.hidden = count > 0;
    this.#shelf.hidden = count === 0;
    this.#count.textContent = `${count}권`;
  }
}
