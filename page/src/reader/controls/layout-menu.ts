// The "보기" button and its menu: right to left, one page at a time, pairing
// again from the spread in view, and the lone cover. Each item shows its state
// and does what its key does (input.ts).
import { requireElement } from "../../shared/dom";
import type { LayoutItem } from "../layout-choice";
import type { ReaderCommands, ReaderControl } from "../reader-control";
import type { ReaderState } from "../reader-state";
import { TEXTS } from "../reader-texts";
import { startsAlone } from "../spread";

const ITEMS: readonly { item: LayoutItem; selector: string; text: string }[] = [
  { item: "right-to-left", selector: "[data-layout-rtl]", text: TEXTS.layoutRightToLeft },
  { item: "one-page", selector: "[data-layout-one-page]", text: TEXTS.layoutOnePage },
  { item: "shift", selector: "[data-layout-shift]", text: TEXTS.layoutShift },
  { item: "cover", selector: "[data-layout-cover]", text: TEXTS.layoutCover },
  { item: "trim", selector: "[data-trim-toggle]", text: TEXTS.layoutTrim },
];

export class LayoutMenu implements ReaderControl {
  readonly #state: ReaderState;
  readonly #button: HTMLButtonElement;
  readonly #list: HTMLElement;
  readonly #items = new Map<LayoutItem, HTMLButtonElement>();

  constructor(root: HTMLElement, state: ReaderState, commands: ReaderCommands) {
    this.#state = state;
    this.#button = requireElement(root, "[data-layout-menu]", HTMLButtonElement);
    this.#list = requireElement(root, "[data-layout-menu-list]", HTMLElement);
    this.#button.textContent = TEXTS.layoutMenu;
    this.#button.addEventListener("click", () => this.#show(this.#list.hidden));
    for (const { item, selector, text } of ITEMS) {
      const element = requireElement(this.#list, selector, HTMLButtonElement);
      element.textContent = text;
      element.addEventListener("click", () => {
        this.#show(false);
        element.blur();
        void commands.toggleLayout(item);
      });
      this.#items.set(item, element);
    }
    const menu = this.#list.parentElement ?? this.#list;
    document.addEventListener(
      "pointerdown",
      (event) => {
        if (!this.#list.hidden && !(event.target instanceof Node && menu.contains(event.target))) this.#show(false);
      },
      { capture: true },
    );
    // Before the reader's own keys: Escape closes the menu and leaves fullscreen alone.
    window.addEventListener(
      "keydown",
      (event) => {
        if (this.#list.hidden || event.code !== "Escape") return;
        event.preventDefault();
        event.stopImmediatePropagation();
        this.#show(false);
      },
      { capture: true },
    );
    this.#refresh();
  }

  opening(): void {
    this.#show(false);
    this.#refresh();
  }

  failed(): void {
    this.#refresh();
  }

  layoutChanged(): void {
    this.#refresh();
  }

  moved(): void {
    this.#refresh();
  }

  #show(open: boolean): void {
    this.#list.hidden = !open;
    this.#button.setAttribute("aria-expanded", String(open));
  }

  #refresh(): void {
    const state = this.#state;
    const { isRightToLeft, isOnePage, isCoverSingle, isTrimmed } = state.layout;
    const single = state.isSinglePage;
    const checked: Record<LayoutItem, boolean> = {
      "right-to-left": isRightToLeft,
      "one-page": isOnePage,
      shift: state.hasDocument && startsAlone(state.geometry, state.spread),
      cover: isCoverSingle,
      trim: isTrimmed,
    };
    this.#button.disabled = !state.hasDocument;
    if (!state.hasDocument) this.#show(false);
    for (const [item, element] of this.#items) {
      element.setAttribute("aria-checked", String(checked[item]));
      // Pairs mean nothing one page at a time.
      element.disabled = single && (item === "shift" || item === "cover");
    }
  }
}
