// The library screen: the book to continue, the count and the grid of cards,
// kept in step with the store and with the cover cache.
//
// A library may hold thousands of books. The grid builds only the rows within
// a screen's height of what is visible (the rest is padding of the computed
// height), so a card asks for its cover when it comes near, and scrolling
// builds a few rows at a time. Cards of unchanged books are reused.
import { requireElement } from "../shared/dom";
import { pathKey } from "../shared/book-paths";
import type { CoverStatus } from "./cover-status";
import { bookStatusLabel, type Book } from "../shared/library-document";
import {
  button,
  cardSignature,
  coverAspect,
  coverFrame,
  element,
  initialOf,
  progressBar,
  removeIcon,
} from "./library-cards";
import { columnsFor, layoutRows, rowPadding, rowsBetween, type RowRange, type ShelfRows } from "./shelf-layout";
import { measureShelf, scrollContainerOf, type ShelfMeasure } from "./shelf-viewport";
import type { LibraryStore } from "../shared/library-store";

export type LibraryViewStore = Pick<LibraryStore, "books" | "lastBook" | "subscribe">;

export interface LibraryViewCovers {
  get(book: Pick<Book, "path">): CoverStatus;
  /** The books in view, in display order. */
  want(paths: readonly string[]): void;
  /** The shelf scrolled or changed size. */
  moved(): void;
}

/** How the grid learns its size and when to look again; tests give their own. */
export interface ShelfGeometry {
  measure(grid: HTMLElement): ShelfMeasure;
  /** Height of a card without its cover: progress bar, title and label. */
  textHeight(card: HTMLElement, frame: HTMLElement): number;
  /** Calls onMove when the visible band or the grid's size may have changed. */
  watch(grid: HTMLElement, onMove: () => void): void;
}

export interface LibraryViewOptions {
  root: HTMLElement;
  store: LibraryViewStore;
  covers: LibraryViewCovers;
  onOpen: (path: string) => void;
  onRemove: (path: string) => void;
  geometry?: ShelfGeometry;
}

/** Used until a card has been measured. */
const TEXT_HEIGHT_GUESS = 90;

const pageGeometry: ShelfGeometry = {
  measure: (grid) => measureShelf(grid, scrollContainerOf(grid)),
  textHeight: (card, frame) => card.getBoundingClientRect().height - frame.getBoundingClientRect().height,
  watch(grid, onMove) {
    // At most once a frame, after the scroll or resize has been laid out.
    let requested = false;
    const soon = () => {
      if (requested) return;
      requested = true;
      requestAnimationFrame(() => {
        requested = false;
        onMove();
      });
    };
    const scroller = scrollContainerOf(grid);
    (scroller ?? window).addEventListener("scroll", soon, { passive: true });
    if (typeof ResizeObserver === "function") new ResizeObserver(soon).observe(scroller ?? grid);
  },
};

interface CoverSlot {
  book: Book;
  frame: HTMLElement;
  meta: HTMLElement;
  painted?: { status: CoverStatus; label: string };
}

interface Card {
  signature: string;
  item: HTMLLIElement;
  open: HTMLElement;
  slot: CoverSlot;
}

interface Placement {
  range: RowRange;
  rows: ShelfRows;
  cardWidth: number;
}

export class LibraryView {
  readonly #root: HTMLElement;
  readonly #store: LibraryViewStore;
  readonly #covers: LibraryViewCovers;
  readonly #onOpen: (path: string) => void;
  readonly #onRemove: (path: string) => void;
  readonly #geometry: ShelfGeometry;
  readonly #continue: HTMLElement;
  readonly #shelf: HTMLElement;
  readonly #grid: HTMLElement;
  readonly #count: HTMLElement;
  readonly #empty: HTMLElement;
  #stale = true;
  #books: Book[] = [];
  #continueSlot: CoverSlot | undefined;
  /** The built cards by path key: only those of the rows in place. */
  #cards = new Map<string, Card>();
  #placement: Placement | undefined;
  #textHeight: number | undefined;
  #watching = false;
  #wantedSignature = "";
  /** The path behind each card's buttons, for the grid's one click handler. */
  readonly #cardPaths = new WeakMap<Element, string>();

  constructor(options: LibraryViewOptions) {
    const { root } = options;
    this.#root = root;
    this.#store = options.store;
    this.#covers = options.covers;
    this.#onOpen = options.onOpen;
    this.#onRemove = options.onRemove;
    this.#geometry = options.geometry ?? pageGeometry;
    this.#continue = requireElement(root, "[data-continue]", HTMLElement);
    this.#shelf = requireElement(root, "[data-shelf]", HTMLElement);
    this.#grid = requireElement(root, "[data-book-grid]", HTMLElement);
    this.#count = requireElement(root, "[data-book-count]", HTMLElement);
    this.#empty = requireElement(root, "[data-empty]", HTMLElement);
    this.#grid.addEventListener("click", (event) => this.#onGridClick(event));
    this.#store.subscribe(() => {
      this.#stale = true;
      if (!this.#root.hidden) this.render();
    });
  }

  show(): void {
    this.#root.hidden = false;
    if (this.#stale) this.render();
    // Drawn while hidden, the grid could not be measured: place its rows now.
    else if (this.#placement === undefined) this.#placeCards(true);
  }

  hide(): void {
    this.#root.hidden = true;
  }

  render(): void {
    this.#stale = false;
    const books = this.#store.books;
    const last = this.#store.lastBook;

    this.#empty.hidden = books.length > 0;
    this.#shelf.hidden = books.length === 0;
    this.#count.textContent = `${books.length}권`;

    this.#continue.replaceChildren();
    this.#continueSlot = undefined;
    this.#continue.hidden = last === undefined;
    if (last !== undefined) this.#continue.append(...this.#continueBlock(last));

    this.#books = books;
    this.#placeCards(true);
  }

  updateCover(path: string): void {
    const key = pathKey(path);
    const continued = this.#continueSlot;
    if (continued !== undefined && pathKey(continued.book.path) === key) this.#paintSlot(continued);
    const card = this.#cards.get(key);
    if (card !== undefined) this.#paintSlot(card.slot);
  }

  #continueBlock(book: Book): [HTMLButtonElement, HTMLDivElement] {
    const cover = button("continue-cover");
    cover.setAttribute("aria-label", `${book.title} 이어 읽기`);
    const frame = coverFrame(book);
    cover.append(frame);
    cover.addEventListener("click", () => this.#onOpen(book.path));

    const body = element("div", "continue-body");
    const meta = element("p", "continue-meta");
    const open = button("button button-primary", "이어 읽기");
    open.addEventListener("click", () => this.#onOpen(book.path));
    body.append(
      element("p", "continue-eyebrow", "이어 읽기"),
      element("h2", "continue-title", book.title),
      progressBar(book),
      meta,
      open,
    );
    this.#continueSlot = { book, frame, meta };
    this.#paintSlot(this.#continueSlot);
    return [cover, body];
  }

  #bookCard(book: Book): Card {
    const item = element("li", "book-card");
    const open = button("book-open");
    open.title = book.path;
    const frame = coverFrame(book);
    const meta = element("span", "book-meta");
    open.append(frame, progressBar(book), element("span", "book-title", book.title), meta);

    const remove = button("book-remove");
    remove.setAttribute("aria-label", `${book.title} 서재에서 빼기`);
    remove.title = "서재에서 빼기 (파일은 지우지 않아요)";
    remove.append(removeIcon());
    item.append(open, remove);
    this.#cardPaths.set(open, book.path);
    this.#cardPaths.set(remove, book.path);
    return { signature: cardSignature(book), item, open, slot: { book, frame, meta } };
  }

  /** Builds the rows near the visible band; with force, also when the same rows are in place. */
  #placeCards(force: boolean): void {
    this.#watchScrolling();
    const measure = this.#geometry.measure(this.#grid);
    if (this.#books.length === 0 || measure.width <= 0) {
      // Hidden or empty: nothing to measure against until the grid has a size.
      this.#placement = undefined;
      this.#setCards([]);
      this.#setPadding(0, 0);
      return;
    }
    const columns = columnsFor(measure.width, measure.minCardWidth, measure.columnGap);
    const textHeight = this.#textHeight ?? TEXT_HEIGHT_GUESS;
    const rows = layoutRows(this.#books.map(coverAspect), columns, textHeight, measure.rowGap);
    const band = measure.viewBottom - measure.viewTop;
    const range = rowsBetween(rows, measure.viewTop - band, measure.viewBottom + band);
    const before = this.#placement;
    this.#placement = { range, rows, cardWidth: columns.cardWidth };
    const padding = rowPadding(rows, range);
    this.#setPadding(padding.top, padding.bottom);
    this.#wantInView(rows, measure);
    const moved =
      before === undefined ||
      before.range.first !== range.first ||
      before.range.last !== range.last ||
      before.rows.columns !== rows.columns;
    if (!force && !moved) return;

    const start = range.first * rows.columns;
    const end = Math.min(this.#books.length, (range.last + 1) * rows.columns);
    this.#setCards(this.#books.slice(start, end));

    if (this.#textHeight === undefined) this.#learnTextHeight();
  }

  /** The continued book and the cards in view get their covers first. */
  #wantInView(rows: ShelfRows, measure: ShelfMeasure): void {
    const visible = rowsBetween(rows, measure.viewTop, measure.viewBottom);
    const first = visible.first * rows.columns;
    const end = Math.min(this.#books.length, (visible.last + 1) * rows.columns);
    const paths = this.#books.slice(first, end).map((book) => book.path);
    const last = this.#continueSlot?.book.path;
    if (last !== undefined) paths.unshift(last);
    const signature = paths.join("\n");
    if (signature === this.#wantedSignature) return;
    this.#wantedSignature = signature;
    this.#covers.want(paths);
  }

  /** One card is measured once; a wrong guess is corrected at once. */
  #learnTextHeight(): void {
    const first = this.#cards.values().next();
    if (first.done) return;
    const measured = this.#geometry.textHeight(first.value.open, first.value.slot.frame);
    if (!(measured >= 0)) return;
    this.#textHeight = measured;
    if (Math.abs(measured - TEXT_HEIGHT_GUESS) > 0.5) this.#placeCards(true);
  }

  /** Reuses the card of every book whose record did not change. */
  #setCards(books: Book[]): void {
    const previous = this.#cards;
    const cards = new Map<string, Card>();
    const items: HTMLLIElement[] = [];
    for (const book of books) {
      const key = pathKey(book.path);
      const signature = cardSignature(book);
      let card = previous.get(key);
      if (card === undefined || card.signature !== signature) card = this.#bookCard(book);
      else card.slot.book = book;
      cards.set(key, card);
      items.push(card.item);
    }
    this.#cards = cards;
    // Rows scrolled away leave, new ones come in; the cards that stay are not moved.
    const kept = new Set<Element>(items);
    for (const child of [...this.#grid.children]) if (!kept.has(child)) child.remove();
    let cursor = this.#grid.firstElementChild;
    for (const item of items) {
      if (item === cursor) cursor = cursor.nextElementSibling;
      else this.#grid.insertBefore(item, cursor);
    }
    for (const card of cards.values()) this.#paintSlot(card.slot);
  }

  #setPadding(top: number, bottom: number): void {
    const style = this.#grid.style;
    const next = [top > 0 ? `${top}px` : "", bottom > 0 ? `${bottom}px` : ""];
    if (style.paddingTop !== next[0]) style.paddingTop = next[0];
    if (style.paddingBottom !== next[1]) style.paddingBottom = next[1];
  }

  /** Started at the first placement, when the page's styles surely apply. */
  #watchScrolling(): void {
    if (this.#watching || !this.#grid.isConnected) return;
    this.#watching = true;
    this.#geometry.watch(this.#grid, () => {
      if (this.#root.hidden) return;
      this.#covers.moved();
      this.#placeCards(false);
    });
  }

  #paintSlot(slot: CoverSlot): void {
    const { book, frame, meta } = slot;
    const status = this.#covers.get(book);
    const label = bookStatusLabel(book, status.status === "missing", status.status === "locked");
    const painted = slot.painted;
    if (painted !== undefined && painted.status === status && painted.label === label) return;
    slot.painted = { status, label };

    frame.dataset.state = status.status;
    if (meta.textContent !== label) meta.textContent = label;
    if (status.status === "ready") {
      const current = frame.firstElementChild;
      let image: HTMLImageElement;
      if (current instanceof HTMLImageElement) {
        image = current;
      } else {
        image = element("img", "cover-image");
        image.alt = "";
        image.decoding = "async";
      }
      if (image.getAttribute("src") !== status.url) image.src = status.url;
      if (frame.childNodes.length !== 1 || frame.firstChild !== image) frame.replaceChildren(image);
    } else {
      const letter = initialOf(book.title);
      const current = frame.firstElementChild;
      if (current?.className === "cover-initial" && frame.childNodes.length === 1) {
        if (current.textContent !== letter) current.textContent = letter;
      } else {
        frame.replaceChildren(element("span", "cover-initial", letter));
      }
    }
  }

  #onGridClick(event: MouseEvent): void {
    const target = event.target instanceof Element ? event.target.closest("button") : null;
    const path = target === null ? undefined : this.#cardPaths.get(target);
    if (target === null || path === undefined) return;
    if (target.classList.contains("book-remove")) {
      event.stopPropagation();
      this.#onRemove(path);
    } else {
      this.#onOpen(path);
    }
  }
}
