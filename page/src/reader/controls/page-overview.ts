// The page overview: every page as a thumbnail over the book area, spread by
// spread in reading order, the spread in view marked. Thumbnails are drawn
// only in and near the visible rows (overview-rows.ts), at their shown size,
// behind the reader's own renders (thumbnail-queue.ts). A thumbnail's click
// jumps there.
import { ClippedScroll } from "../../shared/clipped-scroll";
import { requireElement } from "../../shared/dom";
import type { LoadedDocument } from "../../pdf/types";
import type { Picture } from "../bitmap-cache";
import { giveFocusToBook } from "../book-focus";
import type { ReaderCommands, ReaderControl } from "../reader-control";
import type { ReaderState } from "../reader-state";
import { TEXTS } from "../reader-texts";
import { spreadsInView, type GridRows, type SpreadRange } from "../overview-rows";
import { pagesOfSpread, spreadOfPage, type SpreadGeometry } from "../spread";
import { ThumbnailQueue } from "../thumbnail-queue";

/** CSS pixels. */
export const THUMB_HEIGHT = 150;
/** Thumbnails kept drawn at most; the farthest from view go first. */
export const THUMBS_KEPT = 360;
/** View heights above and below the visible rows whose thumbnails are drawn ahead. */
export const NEAR_MARGIN = 0.5;
/** Finished thumbnails go on screen together at most this often: each batch is a repaint of where they lie. */
export const SHOW_EVERY_MS = 200;
/**
 * While the reader scrolls the overview, no thumbnail starts until it has been
 * still this long: without a GPU a render shares the processor with the
 * scrolled frames and stalls them; the thumbnails come once the view rests.
 */
export const SCROLL_REST_MS = 250;

const sleep = (ms: number) => new Promise<void>((resolve) => setTimeout(resolve, ms));

/** Settles once the frame being prepared now has been drawn: the frame after it has begun. */
const afterNextFrame = () =>
  new Promise<void>((resolve) => requestAnimationFrame(() => requestAnimationFrame(() => resolve())));

/** The same pairing of pages into spreads; a lone-page list is kept as one object while it stands. */
function sameLayout(a: SpreadGeometry, b: SpreadGeometry): boolean {
  return (
    a.pageCount === b.pageCount &&
    a.isSinglePage === b.isSinglePage &&
    a.isCoverSingle === b.isCoverSingle &&
    a.isRightToLeft === b.isRightToLeft &&
    a.lonePages === b.lonePages
  );
}

export interface OverviewParts {
  /** The same renderer as the book's pages, for the open book. */
  render(doc: LoadedDocument, page: number, height: number): Promise<Picture>;
  /** Settles once the reader's own renders are done. */
  idle(): Promise<void>;
}

/** Keys that move the focus through the grid, by how far. */
type GridStep = "previous" | "next" | "up" | "down" | "pageUp" | "pageDown" | "first" | "last";

const GRID_KEYS: Record<string, GridStep> = {
  ArrowLeft: "previous",
  ArrowRight: "next",
  ArrowUp: "up",
  ArrowDown: "down",
  PageUp: "pageUp",
  PageDown: "pageDown",
  Home: "first",
  End: "last",
};

export class PageOverview implements ReaderControl {
  readonly #state: ReaderState;
  readonly #commands: ReaderCommands;
  readonly #button: HTMLButtonElement;
  readonly #overview: HTMLElement;
  readonly #queue: ThumbnailQueue;
  readonly #scroll: ClippedScroll;
  /** What the grid was built for; a new book or layout builds it again. */
  #builtFor: { doc: LoadedDocument; geometry: SpreadGeometry } | null = null;
  #cells: HTMLElement[] = [];
  #thumbs: (HTMLElement | undefined)[] = [];
  /** Pages with a thumbnail on screen or about to be. */
  readonly #drawn = new Set<number>();
  #waiting: { page: number; picture: ImageBitmap }[] = [];
  #shownAt = -Infinity;
  #showTimer: ReturnType<typeof setTimeout> | undefined;
  /** The grid's rows as last measured; null until shown. */
  #rows: GridRows | null = null;
  /** Spreads in and near the view. */
  #near: SpreadRange = { first: 0, last: -1 };
  /** Spreads shown whole; the others keep only their boxes (see #showNear). */
  #whole: SpreadRange = { first: 0, last: -1 };
  #middle = 0;
  #updateQueued = false;
  #current = -1;
  /** Settles once the overview's first frame since it was opened is on screen. */
  #shown: Promise<void> = Promise.resolve();

  constructor(root: HTMLElement, state: ReaderState, commands: ReaderCommands, parts: OverviewParts) {
    this.#state = state;
    this.#commands = commands;
    this.#button = requireElement(root, "[data-overview-toggle]", HTMLButtonElement);
    this.#overview = requireElement(root, "[data-overview]", HTMLElement);
    this.#scroll = new ClippedScroll(this.#overview, requireElement(root, "[data-overview-scrollbar]", HTMLElement));
    this.#button.textContent = TEXTS.overview;
    this.#button.title = TEXTS.overviewTooltip;
    this.#button.addEventListener("click", () => this.toggle());
    this.#overview.addEventListener("mousedown", (event) => event.preventDefault());
    this.#overview.addEventListener("scroll", () => this.#queueUpdate(), { passive: true });
    window.addEventListener("resize", () => {
      if (!this.isOpen) return;
      this.#rows = null;
      this.#scroll.refresh();
      this.#queueUpdate();
    });
    this.#overview.addEventListener("click", (event) => {
      const thumb = event.target instanceof Element ? event.target.closest<HTMLElement>("[data-overview-page]") : null;
      if (thumb) this.#jumpTo(Number(thumb.dataset.page) - 1);
    });
    this.#queue = new ThumbnailQueue({
      render: (page, height) => {
        const doc = this.#builtFor?.doc;
        return doc && doc === state.document ? parts.render(doc, page, height) : Promise.resolve(null);
      },
      idle: async () => {
        await parts.idle();
        await this.#shown;
        for (let wait = this.#scrollRest(); wait > 0; wait = this.#scrollRest()) await sleep(wait);
      },
      deliver: (page, picture) => this.#collect(page, picture),
      priority: (page) => Math.abs(spreadOfPage(state.geometry, page) - this.#middle),
    });
    this.#button.disabled = true;
  }

  /** Resolves once the thumbnails in and near the view are drawn, or the overview closed. */
  settled(): Promise<void> {
    return this.#queue.settled();
  }

  get isOpen(): boolean {
    return !this.#overview.hidden;
  }

  toggle(): void {
    if (this.isOpen) this.close();
    else this.open();
  }

  open(): void {
    const doc = this.#state.document;
    if (!doc || this.isOpen) return;
    this.#build(doc);
    this.#overview.hidden = false;
    // Thumbnails wait for the grid's first frame: without a GPU, their renders took the processor from it.
    this.#shown = afterNextFrame();
    this.#button.setAttribute("aria-expanded", "true");
    this.#markCurrent();
    const cell = this.#cells[this.#state.spread];
    cell?.scrollIntoView({ block: "center" });
    this.#middle = this.#state.spread;
    cell?.querySelector<HTMLElement>("[data-overview-page]")?.focus({ preventScroll: true });
    this.#rows = null;
    this.#scroll.refresh();
    this.#update();
  }

  close(): void {
    if (!this.isOpen) return;
    this.#overview.hidden = true;
    this.#button.setAttribute("aria-expanded", "false");
    this.#near = { first: 0, last: -1 };
    this.#queue.reset(this.#thumbHeight());
    this.#showWaiting();
    giveFocusToBook(this.#overview);
  }

  opening(): void {
    this.#clear();
    this.#button.disabled = true;
  }

  failed(): void {
    this.#clear();
  }

  closed(): void {
    this.#clear();
  }

  opened(): void {
    this.#button.disabled = false;
  }

  layoutChanged(): void {
    // Spreads pair pages differently now: the grid is built again when next shown.
    if (this.isOpen) {
      this.close();
      this.#builtFor = null;
      this.open();
    }
  }

  moved(): void {
    if (this.isOpen) this.#markCurrent();
  }

  takeKey(event: KeyboardEvent): boolean {
    if (!this.isOpen || event.ctrlKey || event.metaKey || event.altKey) return false;
    if (event.code === "Escape") {
      this.close();
      return true;
    }
    if (event.code === "Enter" || event.code === "NumpadEnter" || event.code === "Space") {
      const focused = document.activeElement;
      const thumb = focused instanceof HTMLElement && this.#overview.contains(focused) ? focused.closest<HTMLElement>("[data-overview-page]") : null;
      this.#jumpTo(thumb ? Number(thumb.dataset.page) - 1 : this.#state.firstPage);
      return true;
    }
    let step = Object.hasOwn(GRID_KEYS, event.code) ? GRID_KEYS[event.code] : undefined;
    if (step === undefined) return false;
    // In a right-to-left book the next page is to the left.
    if (this.#state.isRightToLeft && (step === "previous" || step === "next")) step = step === "next" ? "previous" : "next";
    this.#moveFocus(step);
    return true;
  }

  /** Milliseconds until the view has rested long enough after the reader's last scroll. */
  #scrollRest(): number {
    return this.#scroll.movedAt + SCROLL_REST_MS - performance.now();
  }

  #thumbHeight(): number {
    return Math.max(1, Math.round(THUMB_HEIGHT * devicePixelRatio));
  }

  #clear(): void {
    this.close();
    this.#builtFor = null;
    this.#overview.replaceChildren();
    this.#cells = [];
    this.#thumbs = [];
    this.#whole = { first: 0, last: -1 };
    this.#drawn.clear();
    this.#queue.reset(this.#thumbHeight());
    for (const { picture } of this.#waiting) picture.close();
    this.#waiting = [];
    clearTimeout(this.#showTimer);
    this.#showTimer = undefined;
  }

  #build(doc: LoadedDocument): void {
    const geometry = this.#state.geometry;
    if (this.#builtFor?.doc === doc && sameLayout(this.#builtFor.geometry, geometry)) return;
    this.#clear();
    this.#builtFor = { doc, geometry };
    const grid = document.createElement("div");
    grid.className = "overview-grid";
    // A right-to-left book's spreads follow each other leftwards, as its pages turn.
    grid.dir = geometry.isRightToLeft ? "rtl" : "ltr";
    grid.style.setProperty("--thumb-height", `${THUMB_HEIGHT}px`);
    grid.style.setProperty("--page-aspect", String(doc.pageAspect > 0 ? doc.pageAspect : 0.7));
    const count = this.#state.spreadCount;
    for (let spread = 0; spread < count; spread += 1) {
      const cell = document.createElement("div");
      cell.className = "overview-spread is-far";
      // Its two pages stay where the spread shows them.
      cell.dir = "ltr";
      cell.dataset.spread = String(spread);
      const { left, right } = pagesOfSpread(geometry, spread);
      const sides = geometry.isSinglePage ? [left] : [left, right];
      for (const page of sides) cell.append(page < 0 ? this.#blank() : this.#thumb(page));
      grid.append(cell);
      this.#cells.push(cell);
    }
    this.#overview.replaceChildren(grid);
  }

  #blank(): HTMLElement {
    const blank = document.createElement("span");
    blank.className = "overview-blank";
    return blank;
  }

  /**
   * Not a <button>: hundreds of them made every style change slow in this
   * engine (each font PDF.js loads restyles them all), stalling the frames.
   */
  #thumb(page: number): HTMLElement {
    const thumb = document.createElement("div");
    thumb.setAttribute("role", "button");
    thumb.className = "overview-page";
    thumb.dataset.overviewPage = "";
    thumb.dataset.page = String(page + 1);
    thumb.tabIndex = -1;
    thumb.setAttribute("aria-label", TEXTS.overviewPage(page + 1));
    const number = document.createElement("span");
    number.className = "overview-number";
    number.textContent = String(page + 1);
    thumb.append(number);
    this.#thumbs[page] = thumb;
    return thumb;
  }

  #queueUpdate(): void {
    if (this.#updateQueued || !this.isOpen) return;
    this.#updateQueued = true;
    requestAnimationFrame(() => {
      this.#updateQueued = false;
      this.#update();
    });
  }

  /** Wants the thumbnails not drawn yet in and near the view, nearest the middle first. */
  #update(): void {
    if (!this.isOpen) return;
    const rows = (this.#rows ??= this.#measureRows());
    const overview = this.#overview;
    const visible = spreadsInView(rows, overview.scrollTop, overview.clientHeight);
    if (visible.last >= visible.first) this.#middle = (visible.first + visible.last) / 2;
    this.#near = spreadsInView(rows, overview.scrollTop, overview.clientHeight, NEAR_MARGIN);
    this.#showNear(this.#near);
    const geometry = this.#state.geometry;
    const wanted: number[] = [];
    for (let spread = this.#near.first; spread <= this.#near.last; spread += 1) {
      const { left, right } = pagesOfSpread(geometry, spread);
      for (const page of [left, right]) if (page >= 0 && !this.#drawn.has(page)) wanted.push(page);
    }
    this.#queue.wantOnly(wanted);
  }

  /**
   * Only the spreads near the view are shown whole: far ones keep their boxes,
   * so the grid's size and every thumbnail's place stay, but not their numbers
   * and pictures, which made showing the grid cost its whole length in style
   * and layout.
   */
  #showNear(near: SpreadRange): void {
    const before = this.#whole;
    const cells = this.#cells;
    for (let spread = before.first; spread <= before.last; spread += 1) {
      if (spread < near.first || spread > near.last) cells[spread]?.classList.add("is-far");
    }
    for (let spread = near.first; spread <= near.last; spread += 1) {
      if (spread < before.first || spread > before.last) cells[spread]?.classList.remove("is-far");
    }
    this.#whole = near;
  }

  /** Cells are all one size, so the first two rows tell where every row is. */
  #measureRows(): GridRows {
    const cells = this.#cells;
    const count = cells.length;
    if (count === 0) return { top: 0, pitch: 0, perRow: 1, count };
    const top = cells[0].offsetTop;
    let perRow = 1;
    while (perRow < count && cells[perRow].offsetTop === top) perRow += 1;
    const pitch = perRow < count ? cells[perRow].offsetTop - top : cells[0].offsetHeight;
    return { top, pitch, perRow, count };
  }

  #collect(page: number, picture: Picture): void {
    if (!picture || !this.#thumbs[page] || !this.isOpen) {
      picture?.close();
      return;
    }
    this.#waiting.push({ page, picture });
    this.#drawn.add(page);
    const wait = this.#shownAt + SHOW_EVERY_MS - performance.now();
    // The last one asked for, or the first in a while, shows at once.
    if (wait <= 0 || this.#queue.pending === 0) this.#showWaiting();
    else this.#showTimer ??= setTimeout(() => this.#showWaiting(), wait);
  }

  #showWaiting(): void {
    clearTimeout(this.#showTimer);
    this.#showTimer = undefined;
    this.#shownAt = performance.now();
    const waiting = this.#waiting;
    this.#waiting = [];
    for (const { page, picture } of waiting) this.#draw(page, picture);
    while (this.#drawn.size > THUMBS_KEPT) this.#forgetFarthest();
  }

  #draw(page: number, picture: ImageBitmap): void {
    const thumb = this.#thumbs[page];
    if (!thumb) {
      picture.close();
      return;
    }
    let canvas = thumb.querySelector("canvas");
    if (!canvas) {
      canvas = document.createElement("canvas");
      thumb.prepend(canvas);
    }
    canvas.width = picture.width;
    canvas.height = picture.height;
    canvas.getContext("2d", { alpha: false })?.drawImage(picture, 0, 0);
    picture.close();
    thumb.dataset.drawn = "";
  }

  /** Gives back the memory of the drawn thumbnail farthest from view. */
  #forgetFarthest(): void {
    const geometry = this.#state.geometry;
    let farthest = -1;
    let distance = -1;
    for (const page of this.#drawn) {
      const away = Math.abs(spreadOfPage(geometry, page) - this.#middle);
      if (away > distance) {
        farthest = page;
        distance = away;
      }
    }
    const thumb = this.#thumbs[farthest];
    const canvas = thumb?.querySelector("canvas");
    if (canvas) {
      canvas.width = 0;
      canvas.height = 0;
      canvas.remove();
    }
    if (thumb) delete thumb.dataset.drawn;
    this.#drawn.delete(farthest);
    const spread = spreadOfPage(geometry, farthest);
    if (spread >= this.#near.first && spread <= this.#near.last) this.#queue.want(farthest);
  }

  #markCurrent(): void {
    const spread = this.#state.spread;
    if (spread === this.#current) return;
    const previous = this.#cells[this.#current];
    previous?.classList.remove("is-current");
    previous?.removeAttribute("aria-current");
    this.#current = spread;
    const cell = this.#cells[spread];
    cell?.classList.add("is-current");
    cell?.setAttribute("aria-current", "true");
  }

  #jumpTo(page: number): void {
    if (!this.#state.hasDocument) return;
    this.close();
    void this.#commands.goToSpread(spreadOfPage(this.#state.geometry, page));
  }

  #moveFocus(step: GridStep): void {
    const thumbs = this.#thumbs.filter((thumb): thumb is HTMLElement => thumb !== undefined);
    if (thumbs.length === 0) return;
    const focused = document.activeElement;
    const at = thumbs.findIndex((thumb) => thumb === focused);
    const from = at >= 0 ? at : Math.max(0, this.#state.firstPage);
    const target = thumbs[Math.min(thumbs.length - 1, Math.max(0, this.#stepTarget(thumbs, from, step)))];
    target.focus({ preventScroll: true });
    target.scrollIntoView({ block: "nearest" });
  }

  /** Index of the thumbnail a step lands on: rows are counted as laid out, by the spreads in the first one. */
  #stepTarget(thumbs: HTMLElement[], from: number, step: GridStep): number {
    if (step === "previous") return from - 1;
    if (step === "next") return from + 1;
    if (step === "first") return 0;
    if (step === "last") return thumbs.length - 1;
    const grid = (this.#rows ??= this.#measureRows());
    const perRow = grid.perRow;
    const rows = step === "up" || step === "down" ? 1 : Math.max(1, Math.floor(this.#overview.clientHeight / Math.max(1, grid.pitch)));
    const direction = step === "up" || step === "pageUp" ? -1 : 1;
    const geometry = this.#state.geometry;
    const page = Number(thumbs[from].dataset.page) - 1;
    const spread = Math.min(Math.max(0, spreadOfPage(geometry, page) + direction * perRow * rows), this.#cells.length - 1);
    const { left, right } = pagesOfSpread(geometry, spread);
    const sameSide = page === pagesOfSpread(geometry, spreadOfPage(geometry, page)).left ? left : right;
    const landing = sameSide >= 0 ? sameSide : Math.max(left, right);
    return thumbs.findIndex((thumb) => Number(thumb.dataset.page) - 1 === landing);
  }


}
