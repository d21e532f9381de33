// Opening and closing books and jumping in them. Each starts a new generation,
// so whatever an older one still had under way (an open, a jump's pictures, a
// turn) never shows.
import type { FileFacts } from "../shared/commands";
import { errorText } from "../shared/dom";
import { setWindowTitle } from "../shared/platform";
import type { LoadedDocument } from "../pdf/types";
import { PasswordCancelled } from "../pdf/password";
import type { PageBitmapCache, Picture } from "./bitmap-cache";
import type { SpreadCanvases } from "./canvas";
import { bookPatchOf, layoutToggle, openingChoice, type LayoutItem } from "./layout-choice";
import type { PositionSync } from "./position";
import type { KeptPicture, ReopenKeeper } from "./reopen-keeper";
import type { ReaderCommands, ReaderControl } from "./reader-control";
import { screenRenderHeight, type ReaderLayout, type ReaderState } from "./reader-state";
import type { LayoutChoice, ReaderStore } from "./reader-store";
import { TEXTS } from "./reader-texts";
import type { PageTrims } from "./page-trims";
import type { SheetLayout } from "./sheet-layout";
import { spreadOfPage } from "./spread";
import type { ZoomPan } from "./zoom";

export interface SessionParts {
  /** The reader screen, shown from an open until the close. */
  root: HTMLElement;
  /** The line over the book area: opening, or why it failed. */
  message: HTMLElement;
  state: ReaderState;
  store: ReaderStore;
  openBook: (path: string) => Promise<LoadedDocument>;
  /** The file's own hint that it reads right to left; asked only on a book's first open. */
  prefersRightToLeft: (doc: LoadedDocument) => Promise<boolean>;
  pages: PageBitmapCache;
  /** A page's picture as it goes on screen: from the cache, its trim box found when trimming. */
  picture(page: number): Promise<Picture>;
  trims: PageTrims;
  canvases: SpreadCanvases;
  sheet: SheetLayout;
  zoom: ZoomPan;
  position: PositionSync;
  controls: readonly ReaderControl[];
  /** The kept picture of a book read before. */
  keeper: Pick<ReopenKeeper, "prepare" | "show">;
}

/** How long the screen being left stays up, and PDF.js waits, while a book's kept picture is fetched and decoded. */
export const PICTURE_WAIT_MS = 120;

/** The work's value, or undefined once `ms` have passed without it. */
function within<T>(work: Promise<T>, ms: number): Promise<T | undefined> {
  let timer: ReturnType<typeof setTimeout> | undefined;
  const late = new Promise<undefined>((resolve) => {
    timer = setTimeout(() => resolve(undefined), ms);
  });
  return Promise.race([work, late]).finally(() => clearTimeout(timer));
}

function retitle(title: string): void {
  setWindowTitle(title).catch(() => {});
}

export class ReaderSession implements ReaderCommands {
  readonly #parts: SessionParts;

  constructor(parts: SessionParts) {
    this.#parts = parts;
  }

  /**
   * `beforeShow` runs right before the reader screen shows, so the screen it
   * replaces stays until the reader has its first frame ready.
   */
  async open(path: string, beforeShow?: () => void, facts?: FileFacts): Promise<void> {
    const { root, state, store, pages, trims, canvases, controls, keeper } = this.#parts;
    const gen = state.nextGeneration();
    const book = store.find(path);
    const isFirstOpen = book === undefined || book.lastOpenedAt === null;
    // The kept picture comes first: while PDF.js opens a file, the page's
    // thread answers its reads, hundreds of them for a large book, and a
    // picture waiting behind them would come too late for the first frame.
    const kept = keeper.prepare(path, book, facts);
    const early = await within(kept, PICTURE_WAIT_MS);
    if (!state.isCurrent(gen)) {
      void kept.then((picture) => picture?.bitmap.close());
      return;
    }
    const opening = this.#parts.openBook(path).then(
      (doc) => ({ doc }),
      (error: unknown) => ({ error }),
    );
    state.setActive(true);
    beforeShow?.();
    root.hidden = false;
    // The book being replaced must not move while the new one loads.
    state.setDocument(null);
    pages.setBook(null, 0);
    trims.setBook(null);
    for (const control of controls) control.opening?.(book?.title ?? "");
    canvases.clear();
    let isSettled = false;
    if (early) this.#showPicture(early);
    else {
      this.#showMessage(TEXTS.opening);
      // Late, it still shows while the file is being opened.
      if (early === undefined) {
        void kept.then((picture) => {
          if (picture && !isSettled && state.isCurrent(gen)) this.#showPicture(picture);
          else picture?.bitmap.close();
        });
      }
    }

    const opened = await opening;
    isSettled = true;
    if ("error" in opened) {
      const { error } = opened;
      if (!state.isCurrent(gen)) return;
      state.setDocument(null);
      for (const control of controls) control.failed?.();
      this.#showMessage(error instanceof PasswordCancelled ? TEXTS.passwordCancelled : TEXTS.openFailed(errorText(error)));
      return;
    }
    const { doc } = opened;
    if (!state.isCurrent(gen) || !state.isActive) return;
    const hinted = isFirstOpen && book?.isRightToLeft !== true && (await this.#parts.prefersRightToLeft(doc));
    if (!state.isCurrent(gen) || !state.isActive) return;

    this.#showMessage("");
    state.setDocument(doc);
    store.markOpened(path);
    store.update(path, { pageCount: doc.pageCount, pageAspect: doc.pageAspect });
    retitle(TEXTS.titleReading(book?.title ?? ""));
    // The hint is kept in the record, so later opens and the menu show it; from then on the record wins.
    const { choice, changed } = openingChoice(book, doc.pageCount, hinted);
    if (changed !== null) store.update(path, bookPatchOf(changed));
    this.#showLayout({ ...choice, isLandscape: doc.isLandscape });
    this.#parts.zoom.resetZoom();
    state.setRenderHeight(screenRenderHeight(screen.height, devicePixelRatio));
    pages.setBook(doc, state.renderHeight);
    trims.setBook(path, doc.pageCount);
    // Stored boxes first, so a trimmed book's first frame is trimmed already.
    if (state.layout.isTrimmed) await trims.loaded();
    if (!state.isCurrent(gen) || !state.isActive) return;
    for (const control of controls) control.opened?.();
    await this.goToSpread(spreadOfPage(state.geometry, book?.lastPage ?? 0));
  }

  close(): void {
    const { root, state, pages, trims, canvases, zoom, controls } = this.#parts;
    state.nextGeneration();
    for (const control of controls) control.closed?.();
    zoom.resetZoom();
    pages.setBook(null, 0);
    trims.setBook(null);
    canvases.clear();
    state.setDocument(null);
    state.setActive(false);
    root.hidden = true;
    retitle(TEXTS.title);
  }

  /** A jump: never animated; drops queued turns. */
  async goToSpread(spread: number): Promise<void> {
    const { state, pages, canvases } = this.#parts;
    if (!state.hasDocument) return;
    const gen = state.nextGeneration();
    state.moveTo(spread);
    const { left, right } = state.pagesNow();
    // Before the pages are asked for: with a full cache, a far jump would
    // otherwise drop one of them for the other.
    pages.want([left, right].filter((page) => page >= 0));
    const pictures = Promise.all([this.#parts.picture(left), this.#parts.picture(right)]);
    this.#parts.position.sync();
    const [leftPicture, rightPicture] = await pictures;
    if (!state.isCurrent(gen)) return;
    canvases.show(leftPicture, rightPicture);
    this.#parts.zoom.afterSettle();
  }

  /** Kept with the book; the first page in view stays in view. */
  async changeLayout(choice: Partial<LayoutChoice>): Promise<void> {
    const { state, store } = this.#parts;
    const doc = state.document;
    if (!doc) return;
    const first = state.firstPage;
    store.update(doc.path, bookPatchOf(choice));
    this.#showLayout(choice);
    await this.goToSpread(spreadOfPage(state.geometry, first));
  }

  /** A layout menu item or its key: changes what it stands for, if anything, from the spread in view. */
  async toggleLayout(item: LayoutItem): Promise<void> {
    const { state } = this.#parts;
    if (!state.hasDocument) return;
    const change = layoutToggle(item, state.layout, state.geometry, state.spread);
    if (change !== null) await this.changeLayout(change);
  }

  #showLayout(layout: Partial<ReaderLayout>): void {
    this.#parts.state.setLayout(layout);
    for (const control of this.#parts.controls) control.layoutChanged?.();
    this.#parts.sheet.showLayout();
  }

  #showPicture(picture: KeptPicture): void {
    this.#parts.keeper.show(picture);
    this.#showMessage("");
  }

  #showMessage(text: string): void {
    const message = this.#parts.message;
    message.textContent = text;
    message.hidden = text === "";
  }
}
