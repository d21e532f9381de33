// The library screen: the book to continue, the count and the grid of cards,
// kept in step with the store and with the cover cache. Which cards exist at
// a time is the grid's choice (shelf-grid.ts); this builds and paints them.
import { ClippedScroll } from "../shared/clipped-scroll";
import { requireElement } from "../shared/dom";
import { pathKey } from "../shared/book-paths";
import type { CoverStatus } from "./cover-status";
import { bookStatusLabel, type Book } from "../shared/library-document";
import { button, coverFrame, element, initialOf, progressBar, removeIcon } from "./library-cards";
import { ShelfGrid, type GridCard } from "./shelf-grid";
import { pageGeometry, type ShelfGeometry } from "./shelf-viewport";
import type { LibraryStore } from "../shared/library-store";

export type LibraryViewStore = Pick<LibraryStore, "books" | "lastBook" | "subscribe">;

export interface LibraryViewCovers {
  get(book: Pick<Book, "path">): CoverStatus;
  /** The books in view, in display order. */
  want(paths: readonly string[]): void;
  /** The shelf scrolled or changed size. */
  moved(): void;
}

export interface LibraryViewOptions {
  root: HTMLElement;
  store: LibraryViewStore;
  covers: LibraryViewCovers;
  onOpen: (path: string) => void;
  onRemove: (path: string) => void;
  geometry?: ShelfGeometry;
}

interface CoverSlot {
  book: Book;
  frame: HTMLElement;
  meta: HTMLElement;
  painted?: { status: CoverStatus; label: string };
}

interface Card extends GridCard {
  slot: CoverSlot;
}

export class LibraryView {
  readonly #root: HTMLElement;
  readonly #store: LibraryViewStore;
  readonly #covers: LibraryViewCovers;
  readonly #onOpen: (path: string) => void;
  readonly #onRemove: (path: string) => void;
  readonly #continue: HTMLElement;
  readonly #shelf: HTMLElement;
  readonly #grid: ShelfGrid<Card>;
  readonly #count: HTMLElement;
  readonly #empty: HTMLElement;
  #stale = true;
  #continueSlot: CoverSlot | undefined;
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
    new ClippedScroll(requireElement(root, "[data-library-main]", HTMLElement), requireElement(root, "[data-library-scrollbar]", HTMLElement));
    this.#continue = requireElement(root, "[data-continue]", HTMLElement);
    this.#shelf = requireElement(root, "[data-shelf]", HTMLElement);
    const grid = requireElement(root, "[data-book-grid]", HTMLElement);
    this.#count = requireElement(root, "[data-book-count]", HTMLElement);
    this.#empty = requireElement(root, "[data-empty]", HTMLElement);
    this.#grid = new ShelfGrid<Card>({
      grid,
      geometry: options.geometry ?? pageGeometry,
      build: (book) => this.#bookCard(book),
      placed: (card, book) => {
        card.slot.book = book;
        this.#paintSlot(card.slot);
      },
      inView: (books) => this.#wantInView(books),
      moved: () => this.#covers.moved(),
      isShown: () => !this.#root.hidden,
    });
    grid.addEventListener("click", (event) => this.#onGridClick(event));
    this.#store.subscribe(() => {
      this.#stale = true;
      if (!this.#root.hidden) this.render();
    });
  }

  show(): void {
    this.#root.hidden = false;
    if (this.#stale) this.render();
    // Drawn while hidden, the grid could not be measured: place its rows now.
    else if (!this.#grid.isPlaced) this.#grid.place();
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

    this.#grid.setBooks(books);
  }

  updateCover(path: string): void {
    const continued = this.#continueSlot;
    if (continued !== undefined && pathKey(continued.book.path) === pathKey(path)) this.#paintSlot(continued);
    const card = this.#grid.cardOf(path);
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
    return { item, body: open, frame, slot: { book, frame, meta } };
  }

  /** The continued book and the cards in view get their covers first. */
  #wantInView(books: Book[]): void {
    const paths = books.map((book) => book.path);
    const last = this.#continueSlot?.book.path;
    if (last !== undefined) paths.unshift(last);
    const signature = paths.join("\n");
    if (signature === this.#wantedSignature) return;
    this.#wantedSignature = signature;
    this.#covers.want(paths);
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
        // Decoded as it is drawn, so that a group of new covers lands in one
        // frame rather than one more frame per picture (they are small).
        image.decoding = "sync";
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
