// Find in the book: the bar button, the find bar with its field, count,
// spaces option and steps, and the boxes over the matches. Typing searches
// as you type (the last search stops at once, the next starts after a short
// pause); the first match found is shown at once and the count grows while
// the rest of the book is searched. Keys typed in the field stay there.
import { requireElement } from "../../shared/dom";
import { prefersIgnoringSpaces, prepareQuery } from "../../shared/text-match";
import type { TextSource } from "../../pdf/page-text";
import { countCharacters, rangeBoxes, type MeasureText, type PageBox } from "../../pdf/text-boxes";
import { BookSearch } from "../find/book-search";
import { BookTexts } from "../find/book-texts";
import { FindHits, type Hit, type HitSource } from "../find/find-hits";
import type { MatchRef } from "../find/match-list";
import type { ReaderCommands, ReaderControl } from "../reader-control";
import type { ReaderState } from "../reader-state";
import { TEXTS } from "../reader-texts";
import { spreadOfPage } from "../spread";

/** Quiet time after the last key before a search starts. */
export const TYPING_PAUSE_MS = 200;

export interface FindParts {
  root: HTMLElement;
  state: ReaderState;
  commands: Pick<ReaderCommands, "goToSpread">;
  /** The page canvases the matches are shown over. */
  canvases: readonly HTMLCanvasElement[];
  /** Where pages' text comes from, asked in order. */
  sources: readonly TextSource[];
  /** Resolves once no render is in flight and no turn is playing. */
  quiet(): Promise<void>;
  /** A page the search waits on is being recognised. */
  recognising?: () => boolean;
}

/** Text widths from the engine's fonts, for where a match sits inside a run; character counts without a canvas. */
function engineMeasure(): MeasureText {
  const context = typeof document === "undefined" ? null : document.createElement("canvas").getContext("2d");
  if (!context || typeof context.measureText !== "function") return countCharacters;
  let font = "";
  return (text, fontFamily) => {
    const wanted = `100px ${fontFamily}`;
    if (wanted !== font) {
      context.font = wanted;
      font = wanted;
    }
    return context.measureText(text).width;
  };
}

export class FindBar implements ReaderControl, HitSource {
  readonly #parts: FindParts;
  readonly #bar: HTMLElement;
  readonly #toggle: HTMLButtonElement;
  readonly #input: HTMLInputElement;
  readonly #count: HTMLElement;
  readonly #spaces: HTMLInputElement;
  readonly #hits: FindHits;
  readonly #measure: MeasureText;
  #texts: BookTexts | null = null;
  #search: BookSearch | null = null;
  #current: MatchRef | null = null;
  /** A step asked for past the pages searched so far: taken once they are. */
  #pendingStep: 1 | -1 | 0 = 0;
  /** The reader's own choice of the spaces option; until then it follows the query. */
  #spacesChosen = false;
  #typingTimer: ReturnType<typeof setTimeout> | undefined;
  /** The boxes of each match of a page, for the current search; "loading" while being worked out. */
  readonly #pageBoxes = new Map<number, PageBox[][] | "loading">();
  /** The hits last given for each page, kept while the current match stays. */
  readonly #pageHits = new Map<number, readonly Hit[]>();
  /** Ends the work of placing the matches of an older search. */
  #placing = new AbortController();

  /** A search is still reading the book's pages. */
  get reading(): boolean {
    const search = this.#search;
    return search !== null && !search.cancelled && !search.matches.isComplete;
  }

  constructor(parts: FindParts) {
    this.#parts = parts;
    const root = parts.root;
    this.#bar = requireElement(root, "[data-find]", HTMLElement);
    this.#toggle = requireElement(root, "[data-find-toggle]", HTMLButtonElement);
    this.#input = requireElement(root, "[data-find-input]", HTMLInputElement);
    this.#count = requireElement(root, "[data-find-count]", HTMLElement);
    this.#spaces = requireElement(root, "[data-find-spaces]", HTMLInputElement);
    this.#hits = new FindHits(parts.canvases, this);
    this.#measure = engineMeasure();

    this.#toggle.addEventListener("click", () => (this.isOpen ? this.close() : this.open()));
    requireElement(root, "[data-find-next]", HTMLButtonElement).addEventListener("click", () => this.step(1));
    requireElement(root, "[data-find-prev]", HTMLButtonElement).addEventListener("click", () => this.step(-1));
    requireElement(root, "[data-find-close]", HTMLButtonElement).addEventListener("click", () => this.close());
    // Buttons and the option never take the focus from the field, where the keys belong.
    this.#bar.addEventListener("mousedown", (event) => {
      if (event.target !== this.#input) event.preventDefault();
    });
    this.#input.addEventListener("input", () => this.#typed());
    this.#input.addEventListener("keydown", (event) => this.#key(event));
    this.#spaces.addEventListener("change", () => {
      this.#spacesChosen = true;
      this.#input.focus();
      this.#restart();
    });
  }

  get isOpen(): boolean {
    return !this.#bar.hidden;
  }

  /** Opens the bar, or takes the focus back to its field, with the query selected. */
  open(): void {
    if (!this.#parts.state.hasDocument) return;
    if (!this.isOpen) {
      this.#bar.hidden = false;
      this.#toggle.setAttribute("aria-expanded", "true");
      this.#hits.setActive(true);
      if (this.#search === null) this.#restart();
    }
    this.#input.focus();
    this.#input.select();
  }

  /** Closes the bar and takes the highlights away; false when it was not open. */
  close(): boolean {
    if (!this.isOpen) return false;
    this.#bar.hidden = true;
    this.#toggle.setAttribute("aria-expanded", "false");
    if (this.#bar.contains(document.activeElement)) (document.activeElement as HTMLElement).blur();
    this.#stop();
    this.#count.textContent = "";
    this.#hits.setActive(false);
    return true;
  }

  /** The next (1) or previous (-1) match; with the bar closed, opens it. */
  step(direction: 1 | -1): void {
    if (!this.isOpen || this.#search === null) {
      this.open();
      return;
    }
    const search = this.#search;
    if (this.#current === null) {
      this.#pendingStep = search.matches.isComplete ? 0 : direction;
      return;
    }
    const next = search.matches.step(this.#current, direction);
    if (next === "wait") {
      this.#pendingStep = direction;
    } else if (next !== null) {
      this.#pendingStep = 0;
      this.#select(next);
    }
  }

  /** Escape outside the field closes an open bar before it does anything else. */
  takeKey(event: KeyboardEvent): boolean {
    if (!this.isOpen || event.code !== "Escape" || event.ctrlKey || event.metaKey || event.altKey) return false;
    return this.close();
  }

  opening(): void {
    this.#forgetBook();
  }

  failed(): void {
    this.#forgetBook();
  }

  closed(): void {
    this.#forgetBook();
  }

  hitsOn(page: number): readonly Hit[] | undefined {
    const search = this.#search;
    const texts = this.#texts;
    if (search === null || texts === null || search.matches.on(page).length === 0) return undefined;
    const given = this.#pageHits.get(page);
    if (given !== undefined) return given;
    const boxes = this.#pageBoxes.get(page);
    if (boxes === "loading") return undefined;
    if (boxes === undefined) {
      this.#place(search, texts, page);
      return undefined;
    }
    const current = this.#current;
    const hits = boxes.map((match, index) => ({
      boxes: match,
      current: current !== null && current.page === page && current.index === index,
    }));
    this.#pageHits.set(page, hits);
    return hits;
  }

  /** Works out where the page's matches stand, then shows them. */
  #place(search: BookSearch, texts: BookTexts, page: number): void {
    const ranges = search.matches.on(page);
    const signal = this.#placing.signal;
    this.#pageBoxes.set(page, "loading");
    void texts.placed(page, signal).then((placed) => {
      if (signal.aborted) return;
      const { frame, runs } = placed?.text ?? { frame: null, runs: [] };
      this.#pageBoxes.set(
        page,
        ranges.map((range) => (placed && frame ? rangeBoxes(frame, runs, placed.joined, range, this.#measure) : [])),
      );
      this.#hits.refresh();
    });
  }

  #key(event: KeyboardEvent): void {
    if (event.isComposing || event.keyCode === 229) return;
    if (event.key === "Enter" || event.key === "F3") {
      event.preventDefault();
      this.#flushTyping();
      this.step(event.shiftKey ? -1 : 1);
    } else if (event.key === "Escape") {
      event.preventDefault();
      this.close();
    } else if ((event.ctrlKey || event.metaKey) && event.code === "KeyF") {
      event.preventDefault();
      this.#input.select();
    }
  }

  #typed(): void {
    // The last search stops at once, its count with it; the next waits for a pause in the typing.
    this.#stop();
    this.#count.textContent = "";
    if (!this.#spacesChosen) this.#spaces.checked = prefersIgnoringSpaces(this.#input.value);
    clearTimeout(this.#typingTimer);
    this.#typingTimer = setTimeout(() => {
      this.#typingTimer = undefined;
      this.#restart();
    }, TYPING_PAUSE_MS);
  }

  /** Enter right after typing searches at once. */
  #flushTyping(): void {
    if (this.#typingTimer === undefined) return;
    clearTimeout(this.#typingTimer);
    this.#typingTimer = undefined;
    this.#restart();
  }

  #restart(): void {
    this.#stop();
    const { state } = this.#parts;
    const doc = state.document;
    const query = prepareQuery(this.#input.value, this.#spaces.checked);
    if (doc === null || query === null) {
      this.#count.textContent = "";
      return;
    }
    if (this.#texts?.document !== doc) {
      this.#texts?.drop();
      this.#texts = new BookTexts(doc, this.#parts.sources);
    }
    const search: BookSearch = new BookSearch({
      texts: this.#texts,
      query,
      pageCount: doc.pageCount,
      startPage: state.firstPage,
      quiet: this.#parts.quiet,
      changed: () => {
        if (this.#search === search) this.#progressed(search);
      },
    });
    this.#search = search;
    this.#count.textContent = TEXTS.findSearching(0, doc.pageCount);
  }

  #progressed(search: BookSearch): void {
    const matches = search.matches;
    if (this.#current === null && matches.count > 0) {
      // The first match found answers any step asked for before it.
      this.#pendingStep = 0;
      this.#select(this.#firstFound(search));
    } else if (this.#pendingStep !== 0) {
      this.step(this.#pendingStep);
    }
    this.#showCount();
  }

  /** The first match in the search's order: from its first page on, around the end. */
  #firstFound(search: BookSearch): MatchRef {
    const matches = search.matches;
    const start = this.#parts.state.firstPage;
    for (let k = 0; k < matches.pageCount; k++) {
      const page = (start + k) % matches.pageCount;
      if (matches.on(page).length > 0) return { page, index: 0 };
    }
    return { page: 0, index: 0 };
  }

  #select(match: MatchRef): void {
    const { state, commands } = this.#parts;
    this.#current = match;
    this.#pageHits.clear();
    const { left, right } = state.pagesNow();
    if (match.page !== left && match.page !== right) void commands.goToSpread(spreadOfPage(state.geometry, match.page));
    this.#hits.refresh();
    this.#showCount();
  }

  /** The text sources' work changed: the count tells whether the search waits on recognition. */
  sourcesChanged(): void {
    this.#showCount();
  }

  #showCount(): void {
    const search = this.#search;
    if (search === null) return;
    const matches = search.matches;
    const progress = this.#parts.recognising?.() ? TEXTS.findReading : TEXTS.findSearching;
    const searching = matches.isComplete ? "" : progress(matches.searchedPages, matches.pageCount);
    let text: string;
    if (matches.count > 0 && this.#current !== null) {
      const found = TEXTS.findCount(matches.ordinal(this.#current), matches.count);
      text = searching === "" ? found : `${found} · ${searching}`;
    } else if (searching !== "") {
      text = searching;
    } else {
      text = search.foundText ? TEXTS.findNone : TEXTS.findNoText;
    }
    this.#count.textContent = text;
  }

  #stop(): void {
    clearTimeout(this.#typingTimer);
    this.#typingTimer = undefined;
    this.#search?.cancel();
    this.#search = null;
    this.#current = null;
    this.#pendingStep = 0;
    this.#placing.abort();
    this.#placing = new AbortController();
    this.#pageBoxes.clear();
    this.#pageHits.clear();
    this.#hits.refresh();
  }

  #forgetBook(): void {
    this.close();
    this.#stop();
    this.#texts?.drop();
    this.#texts = null;
  }
}
