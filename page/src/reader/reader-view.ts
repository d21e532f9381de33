// The reading screen: opens a book, lays the open book out, moves through it
// in answer to keys, wheel, clicks and the slider, and remembers the position.
// Turning lives in turns.ts and leaf.ts, zooming in zoom.ts, input decisions
// in input.ts; this object owns the state they share.
import type { Book } from "../shared/library-document";
import type { BookPatch } from "../shared/library-store";
import { errorText, requireElement } from "../shared/dom";
import { isFullscreen, setFullscreen, setWindowTitle } from "../shared/platform";
import { PageBitmapCache, type Picture } from "./bitmap-cache";
import { copyCanvas, drawBitmap } from "./canvas";
import { clickStep, readerKeyAction, WheelTurns, wheelZoomFactor, type ReaderKeyAction } from "./input";
import { Leaf, type FrameClock } from "./leaf";
import { renderBitmap } from "../pdf/pdf";
import type { LoadedDocument, RenderBitmap } from "../pdf/types";
import {
  clampSpread,
  firstPageOfSpread,
  fitSheet,
  pagesOfSpread,
  pagesPerSpread,
  spreadCount,
  spreadLabel,
  spreadOfPage,
  type PagePair,
  type SheetBox,
  type SpreadGeometry,
} from "./spread";
import { prefersReducedMotion, TurnQueue } from "./turns";
import { ZOOM_STEP, ZoomPan } from "./zoom";

export const PAGE_CACHE_SIZE = 16;
export const PREFETCH_ORDER = [1, -1, 2, -2] as const;
export const MIN_RENDER_HEIGHT = 1000;
export const MAX_RENDER_HEIGHT = 2400;

export const TEXTS = {
  opening: "책을 여는 중…",
  openFailed: (reason: string) => `PDF를 열 수 없어요.\n${reason}`,
  titleReading: (title: string) => `Leafwend — ${title}`,
  title: "Leafwend",
  coverOn: "표지 단독: 켬",
  coverOff: "표지 단독: 끔",
  coverTooltip: "표지를 오른쪽에 혼자 둘지 정해요 — 좌우 쪽이 어긋나 보이면 눌러 보세요",
  hintApple:
    "클릭 · ←/→ · 스와이프: 넘기기    ⌘ +/− · 핀치: 확대 (확대 중 드래그로 이동, ⌘0: 원래대로)    Home/End: 처음/끝    ⌃⌘F: 전체 화면",
  hint: "클릭 · ←/→ · 휠: 넘기기    Ctrl +/− · Ctrl+휠: 확대 (확대 중 드래그로 이동, Ctrl+0: 원래대로)    Home/End: 처음/끝    F11: 전체 화면",
};

/** The part of the library the reader uses. */
export interface ReaderStore {
  find(path: string): Book | undefined;
  update(path: string, patch: BookPatch): void;
  markOpened(path: string): void;
}

export interface ReaderOptions {
  root: HTMLElement;
  store: ReaderStore;
  openBook: (path: string) => Promise<LoadedDocument>;
  onBack: () => void;
  /** Page renderer and frame clock; tests give their own. */
  render?: RenderBitmap;
  clock?: FrameClock;
}

export function isAppleSystem(userAgent: string): boolean {
  return /Mac|iPhone|iPad/.test(userAgent);
}

/** Device-pixel page height for cached renders: from the screen, not the window. */
export function screenRenderHeight(screenHeight: number, pixelRatio: number): number {
  return Math.min(MAX_RENDER_HEIGHT, Math.max(MIN_RENDER_HEIGHT, Math.round(screenHeight * pixelRatio)));
}

/** Never fails: a window that cannot go fullscreen just stays as it is. */
async function toggleFullscreen(wanted?: boolean): Promise<void> {
  try {
    const current = await isFullscreen();
    const target = wanted ?? !current;
    if (target !== current) await setFullscreen(target);
  } catch {
    // nothing to tell the reader
  }
}

function retitle(title: string): void {
  setWindowTitle(title).catch(() => {});
}

export class ReaderView {
  readonly #root: HTMLElement;
  readonly #store: ReaderStore;
  readonly #openBook: (path: string) => Promise<LoadedDocument>;
  readonly #onBack: () => void;
  readonly #bookArea: HTMLElement;
  readonly #sheet: HTMLElement;
  readonly #left: HTMLCanvasElement;
  readonly #right: HTMLCanvasElement;
  readonly #title: HTMLElement;
  readonly #pageLabel: HTMLElement;
  readonly #coverToggle: HTMLButtonElement;
  readonly #slider: HTMLInputElement;
  readonly #message: HTMLElement;
  readonly #pages: PageBitmapCache;
  readonly #turns: TurnQueue;
  readonly #zoom: ZoomPan;
  readonly #wheel = new WheelTurns();

  #document: LoadedDocument | null = null;
  #active = false;
  #spread = 0;
  #isSinglePage = false;
  #isCoverSingle = true;
  #generation = 0;
  #renderHeight = MIN_RENDER_HEIGHT;
  #sheetBox: SheetBox = { left: 0, top: 0, width: 0, height: 0 };
  #clickArmed = false;

  constructor(options: ReaderOptions) {
    const root = options.root;
    this.#root = root;
    this.#store = options.store;
    this.#openBook = options.openBook;
    this.#onBack = options.onBack;

    this.#bookArea = requireElement(root, "[data-book-area]", HTMLElement);
    const zoomHost = requireElement(root, "[data-zoom-host]", HTMLElement);
    this.#sheet = requireElement(root, "[data-sheet]", HTMLElement);
    this.#left = requireElement(root, '[data-page="left"]', HTMLCanvasElement);
    this.#right = requireElement(root, '[data-page="right"]', HTMLCanvasElement);
    const leaf = new Leaf(
      {
        flipper: requireElement(root, "[data-flipper]", HTMLElement),
        front: requireElement(root, "[data-flipper-front]", HTMLCanvasElement),
        back: requireElement(root, "[data-flipper-back]", HTMLCanvasElement),
        shade: requireElement(root, "[data-flipper-shade]", HTMLElement),
      },
      options.clock,
    );
    this.#title = requireElement(root, "[data-reader-title]", HTMLElement);
    const zoomLabel = requireElement(root, "[data-zoom-label]", HTMLElement);
    this.#pageLabel = requireElement(root, "[data-page-label]", HTMLElement);
    this.#coverToggle = requireElement(root, "[data-cover-toggle]", HTMLButtonElement);
    this.#slider = requireElement(root, "[data-page-slider]", HTMLInputElement);
    this.#message = requireElement(root, "[data-reader-message]", HTMLElement);
    const hint = requireElement(root, "[data-reader-hint]", HTMLElement);
    const back = requireElement(root, "[data-back]", HTMLButtonElement);

    hint.textContent = isAppleSystem(navigator.userAgent) ? TEXTS.hintApple : TEXTS.hint;
    this.#coverToggle.title = TEXTS.coverTooltip;
    this.#pages = new PageBitmapCache(PAGE_CACHE_SIZE, options.render ?? renderBitmap);
    this.#turns = new TurnQueue(this.#turnContext(), leaf);
    this.#zoom = new ZoomPan(this.#zoomContext(zoomHost, zoomLabel));

    window.addEventListener("keydown", (event) => this.#onKey(event), { capture: true });
    root.addEventListener("wheel", (event) => this.#onWheel(event), { passive: false });
    this.#wirePointer();
    this.#slider.addEventListener("input", () => {
      if (this.#document) this.#pageLabel.textContent = spreadLabel(this.#geometry, Number(this.#slider.value));
    });
    this.#slider.addEventListener("change", () => {
      void this.goToSpread(Number(this.#slider.value));
      this.#slider.blur();
    });
    this.#coverToggle.addEventListener("click", () => this.#toggleCoverSingle());
    back.addEventListener("click", () => this.#onBack());
    if (typeof ResizeObserver === "function") {
      new ResizeObserver(() => {
        if (this.#active && this.#document) this.layoutSheet();
      }).observe(this.#bookArea);
    }
  }

  get isActive(): boolean {
    return this.#active;
  }

  get currentPath(): string | null {
    return this.#document?.path ?? null;
  }

  /** Position and state, for tests and benchmarks. */
  get state() {
    return {
      spread: this.#spread,
      isSinglePage: this.#isSinglePage,
      isCoverSingle: this.#isCoverSingle,
      animating: this.#turns.animating,
      pendingSteps: this.#turns.pendingSteps,
      generation: this.#generation,
      renderHeight: this.#renderHeight,
      zoom: this.#zoom.zoom,
      pan: this.#zoom.pan,
      sharpened: this.#zoom.sharpened,
      sheetBox: { ...this.#sheetBox },
    };
  }

  async open(path: string): Promise<void> {
    const gen = this.#bumpGeneration();
    this.#active = true;
    this.#root.hidden = false;
    const book = this.#store.find(path);
    this.#title.textContent = book?.title ?? "";
    // The book being replaced must not move while the new one loads.
    this.#document = null;
    this.#pages.setBook(null, 0);
    this.#refreshSlider();
    this.#pageLabel.textContent = "";
    drawBitmap(this.#left, null);
    drawBitmap(this.#right, null);
    this.#showMessage(TEXTS.opening);

    let doc: LoadedDocument;
    try {
      doc = await this.#openBook(path);
    } catch (error) {
      if (gen !== this.#generation) return;
      this.#document = null;
      this.#refreshSlider();
      this.#pageLabel.textContent = "";
      this.#showMessage(TEXTS.openFailed(errorText(error)));
      return;
    }
    if (gen !== this.#generation || !this.#active) return;

    this.#showMessage("");
    this.#document = doc;
    this.#store.markOpened(path);
    this.#store.update(path, { pageCount: doc.pageCount, pageAspect: doc.pageAspect });
    this.#isSinglePage = doc.isLandscape;
    this.#isCoverSingle = book?.isCoverSingle ?? true;
    retitle(TEXTS.titleReading(book?.title ?? ""));
    this.#sheet.classList.toggle("is-single", this.#isSinglePage);
    this.#coverToggle.hidden = this.#isSinglePage;
    this.layoutSheet();
    this.#zoom.resetZoom();
    this.#renderHeight = screenRenderHeight(screen.height, devicePixelRatio);
    this.#pages.setBook(doc, this.#renderHeight);
    this.#refreshCoverToggle();
    this.#refreshSlider();
    await this.goToSpread(spreadOfPage(this.#geometry, book?.lastPage ?? 0));
  }

  close(): void {
    this.#bumpGeneration();
    this.#zoom.resetZoom();
    this.#pages.setBook(null, 0);
    drawBitmap(this.#left, null);
    drawBitmap(this.#right, null);
    this.#document = null;
    this.#active = false;
    this.#root.hidden = true;
    retitle(TEXTS.title);
  }

  /** A jump: never animated; drops queued turns. */
  async goToSpread(spread: number): Promise<void> {
    if (!this.#document) return;
    const gen = this.#bumpGeneration();
    this.#spread = clampSpread(this.#geometry, spread);
    const { left, right } = pagesOfSpread(this.#geometry, this.#spread);
    const pictures = Promise.all([this.#pages.get(left), this.#pages.get(right)]);
    this.syncPosition();
    const [leftPicture, rightPicture] = await pictures;
    if (gen !== this.#generation) return;
    drawBitmap(this.#left, leftPicture);
    drawBitmap(this.#right, rightPicture);
    this.#zoom.afterSettle();
  }

  /** Resolves once the pictures asked for so far (the spread and its prefetched neighbours) are rendered. */
  rendersSettled(): Promise<void> {
    return this.#pages.settled();
  }

  queueStep(direction: 1 | -1): void {
    this.#turns.queueStep(direction);
  }

  /** After every change of spread: label, slider, stored position, prefetch. */
  syncPosition(): void {
    const doc = this.#document;
    if (!doc) return;
    const geometry = this.#geometry;
    const spread = this.#spread;
    this.#slider.value = String(spread);
    this.#pageLabel.textContent = spreadLabel(geometry, spread);
    const first = firstPageOfSpread(geometry, spread);
    this.#pages.setFocus(first);
    const isLast = spread >= spreadCount(geometry) - 1;
    const book = this.#store.find(doc.path);
    if (isLast && book && book.finishedAt === null) {
      this.#store.update(doc.path, { lastPage: first, finishedAt: Date.now() });
    } else {
      this.#store.update(doc.path, { lastPage: first });
    }
    const count = spreadCount(geometry);
    for (const offset of PREFETCH_ORDER) {
      const near = spread + offset;
      if (near < 0 || near >= count) continue;
      const pages = pagesOfSpread(geometry, near);
      void this.#pages.get(pages.left);
      void this.#pages.get(pages.right);
    }
  }

  layoutSheet(): void {
    const doc = this.#document;
    if (!doc) return;
    const box = fitSheet(
      this.#bookArea.clientWidth,
      this.#bookArea.clientHeight,
      doc.pageAspect * pagesPerSpread(this.#geometry),
    );
    this.#sheetBox = box;
    const style = this.#sheet.style;
    style.left = `${box.left}px`;
    style.top = `${box.top}px`;
    style.width = `${box.width}px`;
    style.height = `${box.height}px`;
    this.#zoom.reapplyPan();
  }

  get #geometry(): SpreadGeometry {
    return {
      pageCount: this.#document?.pageCount ?? 0,
      isSinglePage: this.#isSinglePage,
      isCoverSingle: this.#isCoverSingle,
    };
  }

  #bumpGeneration(): number {
    this.#generation += 1;
    this.#turns.cancel();
    return this.#generation;
  }

  #showMessage(text: string): void {
    this.#message.textContent = text;
    this.#message.hidden = text === "";
  }

  #refreshSlider(): void {
    this.#slider.max = String(Math.max(0, spreadCount(this.#geometry) - 1));
    this.#slider.disabled = this.#document === null;
  }

  #refreshCoverToggle(): void {
    this.#coverToggle.textContent = this.#isCoverSingle ? TEXTS.coverOn : TEXTS.coverOff;
    this.#coverToggle.setAttribute("aria-pressed", String(this.#isCoverSingle));
  }

  #toggleCoverSingle(): void {
    const doc = this.#document;
    if (!doc) return;
    const first = firstPageOfSpread(this.#geometry, this.#spread);
    this.#isCoverSingle = !this.#isCoverSingle;
    this.#store.update(doc.path, { isCoverSingle: this.#isCoverSingle });
    this.#refreshCoverToggle();
    this.#refreshSlider();
    void this.goToSpread(spreadOfPage(this.#geometry, first));
  }

  #onKey(event: KeyboardEvent): void {
    if (!this.#active) return;
    const action = readerKeyAction(event);
    if (action === null) return;
    event.preventDefault();
    if (!(action.kind === "fullscreen" && action.passOn)) event.stopPropagation();
    this.#perform(action);
  }

  #perform(action: ReaderKeyAction): void {
    switch (action.kind) {
      case "step":
        this.queueStep(action.delta);
        return;
      case "first":
        void this.goToSpread(0);
        return;
      case "last":
        void this.goToSpread(spreadCount(this.#geometry) - 1);
        return;
      case "fullscreen":
        void toggleFullscreen(action.wanted);
        return;
      case "zoom": {
        const zoom = this.#zoom;
        const target = action.zoom === "in" ? zoom.zoom * ZOOM_STEP : action.zoom === "out" ? zoom.zoom / ZOOM_STEP : 1;
        zoom.zoomTo(target, zoom.centre());
        return;
      }
    }
  }

  #onWheel(event: WheelEvent): void {
    if (!this.#document) return;
    event.preventDefault();
    const legacy = (event as WheelEvent & { wheelDeltaY?: number }).wheelDeltaY;
    const wheel = { deltaMode: event.deltaMode, deltaX: event.deltaX, deltaY: event.deltaY, wheelDeltaY: legacy };
    if (event.ctrlKey || event.metaKey) {
      const box = this.#bookArea.getBoundingClientRect();
      const point = { x: event.clientX - box.left, y: event.clientY - box.top };
      this.#zoom.zoomTo(this.#zoom.zoom * wheelZoomFactor(wheel, ZOOM_STEP), point);
      return;
    }
    const step = this.#wheel.feed(wheel);
    if (step !== 0) this.queueStep(step);
  }

  #wirePointer(): void {
    const area = this.#bookArea;
    const zoom = this.#zoom;
    area.addEventListener("pointerdown", (event) => {
      if (event.button !== 0 || !this.#document) return;
      if (zoom.isZoomed) {
        zoom.startDrag({ x: event.clientX, y: event.clientY });
        area.setPointerCapture(event.pointerId);
        event.preventDefault();
      } else {
        this.#clickArmed = true;
      }
    });
    area.addEventListener("pointermove", (event) => zoom.moveDrag({ x: event.clientX, y: event.clientY }));
    area.addEventListener("pointerup", (event) => {
      if (zoom.dragging) {
        zoom.endDrag();
        this.#clickArmed = false;
        if (area.hasPointerCapture(event.pointerId)) area.releasePointerCapture(event.pointerId);
        return;
      }
      if (!this.#clickArmed || zoom.isZoomed) return;
      this.#clickArmed = false;
      const box = area.getBoundingClientRect();
      this.queueStep(clickStep(event.clientX - box.left, area.clientWidth));
    });
    const abandon = () => {
      zoom.endDrag();
      this.#clickArmed = false;
    };
    area.addEventListener("pointercancel", abandon);
    area.addEventListener("lostpointercapture", abandon);
  }

  #turnContext() {
    // Getters, so the queue always sees the reader's current state.
    const view = this;
    return {
      get generation() {
        return view.#generation;
      },
      get hasDocument() {
        return view.#document !== null;
      },
      get spread() {
        return view.#spread;
      },
      get spreadCount() {
        return spreadCount(view.#geometry);
      },
      get isSinglePage() {
        return view.#isSinglePage;
      },
      left: this.#left,
      right: this.#right,
      advance: (direction: 1 | -1): PagePair => {
        view.#spread += direction;
        return pagesOfSpread(view.#geometry, view.#spread);
      },
      picture: (page: number) => view.#pages.get(page),
      syncPosition: () => view.syncPosition(),
      drawBitmap,
      copyCanvas,
      reducedMotion: prefersReducedMotion,
      afterSettle: () => view.#zoom.afterSettle(),
    };
  }

  #zoomContext(zoomHost: HTMLElement, label: HTMLElement) {
    const view = this;
    return {
      bookArea: this.#bookArea,
      zoomHost,
      label,
      get hasDocument() {
        return view.#document !== null;
      },
      get sheetBox() {
        return view.#sheetBox;
      },
      get generation() {
        return view.#generation;
      },
      get spread() {
        return view.#spread;
      },
      get animating() {
        return view.#turns.animating;
      },
      get renderHeight() {
        return view.#renderHeight;
      },
      pagesNow: () => pagesOfSpread(view.#geometry, view.#spread),
      cached: (page: number) => view.#pages.get(page),
      uncached: (page: number, height: number) => view.#pages.renderUncached(page, height),
      draw: (side: "left" | "right", picture: Picture) => drawBitmap(side === "left" ? view.#left : view.#right, picture),
    };
  }
}
