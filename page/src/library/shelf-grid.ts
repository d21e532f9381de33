// The book grid of the library screen. A library may hold thousands of books:
// the grid builds only the rows within a screen's height of what is visible
// (the rest is padding of the computed height), so a card asks for its cover
// when it comes near, and scrolling builds a few rows at a time. Cards of
// unchanged books are reused. What a card holds is the screen's business.
import { pathKey } from "../shared/book-paths";
import type { Book } from "../shared/library-document";
import { cardSignature, coverAspect } from "./library-cards";
import { columnsFor, layoutRows, rowPadding, rowsBetween, type RowRange, type ShelfRows } from "./shelf-layout";
import type { ShelfGeometry } from "./shelf-viewport";

/** What the grid needs of a card the screen built. */
export interface GridCard {
  /** The grid's child. */
  item: HTMLElement;
  /** The card's body and its cover frame: they differ by the height of the text. */
  body: HTMLElement;
  frame: HTMLElement;
}

export interface ShelfGridOptions<C extends GridCard> {
  grid: HTMLElement;
  geometry: ShelfGeometry;
  /** A new card; a book gets another only when its card signature changes. */
  build(book: Book): C;
  /** Each card in place, new or kept, with the record it now shows. */
  placed(card: C, book: Book): void;
  /** The books in the visible band, in display order, at every placement. */
  inView(books: Book[]): void;
  /** The shelf scrolled or changed size while shown. */
  moved(): void;
  isShown(): boolean;
}

/** Used until a card has been measured. */
const TEXT_HEIGHT_GUESS = 90;

interface Placement {
  range: RowRange;
  rows: ShelfRows;
}

interface Built<C> {
  signature: string;
  card: C;
  book: Book;
}

export class ShelfGrid<C extends GridCard> {
  readonly #options: ShelfGridOptions<C>;
  readonly #grid: HTMLElement;
  #books: Book[] = [];
  /** The built cards by path key: only those of the rows in place. */
  #cards = new Map<string, Built<C>>();
  #placement: Placement | undefined;
  #textHeight: number | undefined;
  #watching = false;

  constructor(options: ShelfGridOptions<C>) {
    this.#options = options;
    this.#grid = options.grid;
  }

  /** False while the grid is empty or could not be measured (drawn hidden). */
  get isPlaced(): boolean {
    return this.#placement !== undefined;
  }

  setBooks(books: Book[]): void {
    this.#books = books;
    this.place();
  }

  /** Builds the rows near the visible band anew. */
  place(): void {
    this.#place(true);
  }

  /** The card of a book in the rows in place. */
  cardOf(path: string): C | undefined {
    return this.#cards.get(pathKey(path))?.card;
  }

  /** Builds the rows near the visible band; with force, also when the same rows are in place. */
  #place(force: boolean): void {
    this.#watchScrolling();
    const measure = this.#options.geometry.measure(this.#grid);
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
    this.#placement = { range, rows };
    const padding = rowPadding(rows, range);
    this.#setPadding(padding.top, padding.bottom);
    this.#options.inView(this.#booksOf(rows, rowsBetween(rows, measure.viewTop, measure.viewBottom)));
    const moved =
      before === undefined ||
      before.range.first !== range.first ||
      before.range.last !== range.last ||
      before.rows.columns !== rows.columns;
    if (!force && !moved) return;

    this.#setCards(this.#booksOf(rows, range));
    if (this.#textHeight === undefined) this.#learnTextHeight();
  }

  #booksOf(rows: ShelfRows, range: RowRange): Book[] {
    const end = Math.min(this.#books.length, (range.last + 1) * rows.columns);
    return this.#books.slice(range.first * rows.columns, end);
  }

  /** One card is measured once; a wrong guess is corrected at once. */
  #learnTextHeight(): void {
    const first = this.#cards.values().next();
    if (first.done) return;
    const { body, frame } = first.value.card;
    const measured = this.#options.geometry.textHeight(body, frame);
    if (!(measured >= 0)) return;
    this.#textHeight = measured;
    if (Math.abs(measured - TEXT_HEIGHT_GUESS) > 0.5) this.#place(true);
  }

  /** Reuses the card of every book whose record did not change. */
  #setCards(books: Book[]): void {
    const previous = this.#cards;
    const cards = new Map<string, Built<C>>();
    const items: HTMLElement[] = [];
    for (const book of books) {
      const key = pathKey(book.path);
      const signature = cardSignature(book);
      let built = previous.get(key);
      if (built === undefined || built.signature !== signature) built = { signature, card: this.#options.build(book), book };
      else built.book = book;
      cards.set(key, built);
      items.push(built.card.item);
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
    for (const { card, book } of cards.values()) this.#options.placed(card, book);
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
    this.#options.geometry.watch(this.#grid, () => {
      if (!this.#options.isShown()) return;
      this.#options.moved();
      this.#place(false);
    });
  }
}
