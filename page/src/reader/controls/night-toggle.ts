// "밤 모드" in the layout menu: pages drawn with dark paper and light ink
// (night-colours.ts), for every book. A dark system turns it on by itself, and
// the item then shows it on and cannot be turned off. Only the reader's page
// canvases are drawn so: covers, thumbnails and the library never are.
import { requireElement } from "../../shared/dom";
import type { ReaderControl } from "../reader-control";
import type { ReaderStore } from "../reader-store";
import { TEXTS } from "../reader-texts";

/** The system's dark preference as the toggle watches it; tests give their own. */
export interface DarkPreference {
  readonly matches: boolean;
  addEventListener(type: "change", listener: () => void): void;
}

function systemDark(): DarkPreference {
  if (typeof matchMedia === "function") return matchMedia("(prefers-color-scheme: dark)");
  return { matches: false, addEventListener: () => {} };
}

export class NightToggle implements ReaderControl {
  readonly #store: ReaderStore;
  readonly #bookArea: HTMLElement;
  readonly #item: HTMLButtonElement;
  readonly #dark: DarkPreference;
  readonly #redraw: () => void;
  #shown = false;

  /** redraw: draws the pages in view again from their pictures, in the colours of now. */
  constructor(root: HTMLElement, store: ReaderStore, redraw: () => void, dark: DarkPreference = systemDark()) {
    this.#store = store;
    this.#dark = dark;
    this.#redraw = redraw;
    this.#bookArea = requireElement(root, "[data-book-area]", HTMLElement);
    this.#item = requireElement(root, "[data-night-toggle]", HTMLButtonElement);
    this.#item.textContent = TEXTS.nightPages;
    this.#item.addEventListener("click", () => {
      if (this.#dark.matches) return;
      store.updateSettings({ nightPages: store.settings.nightPages !== true });
      this.#refresh();
    });
    dark.addEventListener("change", () => this.#refresh());
    this.#refresh();
  }

  /** Pages are drawn at night now. */
  get isOn(): boolean {
    return this.#dark.matches || this.#store.settings.nightPages === true;
  }

  opening(): void {
    this.#refresh();
  }

  #refresh(): void {
    const on = this.isOn;
    this.#bookArea.classList.toggle("is-night", on);
    this.#item.setAttribute("aria-checked", String(on));
    this.#item.disabled = this.#dark.matches;
    if (on !== this.#shown) {
      this.#shown = on;
      this.#redraw();
    }
  }
}
