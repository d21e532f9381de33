// The reading screen, put together: the one place where the reader's pieces
// are made and wired to each other, and the face the app talks to. They share
// one ReaderState. Opening, closing and jumps are in reader-session.ts, the
// position's upkeep in position.ts, turning in turns.ts and leaf.ts, zooming
// in zoom.ts, the sheet's box in sheet-layout.ts, the listeners in
// reader-input.ts, and each bar control or panel in controls/.
import { requireElement } from "../shared/dom";
import { closeBackground, isProtected, readOutline, renderBitmap, restBackground } from "../pdf/pdf";
import { prefersRightToLeft } from "../pdf/reading-direction";
import { pdfTextSource } from "../pdf/pdf-text";
import type { TextSource } from "../pdf/page-text";
import type { LoadedDocument, RenderBitmap } from "../pdf/types";
import { PageBitmapCache } from "./bitmap-cache";
import { drawFailedPage, loadFailedPageFont } from "./failed-page";
import { copyCanvas, SpreadCanvases } from "./canvas";
import { trimLoad, trimSave, type FileFacts } from "../shared/commands";
import { PageTrims, type TrimStore } from "./page-trims";
import { NightToggle } from "./controls/night-toggle";
import { CoverToggle } from "./controls/cover-toggle";
import { LayoutMenu } from "./controls/layout-menu";
import { GoToPage } from "./controls/go-to-page";
import { OutlinePanel, type ReadOutline } from "./controls/outline-panel";
import { PageOverview } from "./controls/page-overview";
import { cachedThumbnail, scaleWithEngine } from "./cached-thumbnail";
import { FindBar } from "./controls/find-bar";
import { RecognitionStatus, type RecognitionServices } from "./controls/recognition-status";
import { withRecognisedText } from "./recognition/recognised-source";
import { greyPage, pageNeedsRecognition } from "../pdf/recognition-page";
import { releaseBytes } from "../pdf/grey-pixels";
import { ocrHold, ocrLoad, ocrPage, ocrStatus } from "../shared/commands";
import { ReaderQuiet } from "./find/reader-quiet";
import { Leaf, type FrameClock } from "./leaf";
import { PageSlider } from "./controls/page-slider";
import { PositionSync } from "./position";
import { ReaderBar } from "./controls/reader-bar";
import type { ReaderCommands, ReaderControl } from "./reader-control";
import { listenForInput } from "./reader-input";
import { ReaderSession } from "./reader-session";
import { ReaderState } from "./reader-state";
import { BackgroundCloser } from "./background-closer";
import { backdropOf, ReopenKeeper, type KeptPictureSources } from "./reopen-keeper";
import type { ReaderStore } from "./reader-store";
import { SheetLayout } from "./sheet-layout";
import { prefersReducedMotion, TurnQueue } from "./turns";
import { ZoomPan } from "./zoom";

export { PREFETCH_ORDER } from "./position";
export { isAppleSystem } from "./controls/reader-bar";
export { MAX_RENDER_HEIGHT, MIN_RENDER_HEIGHT, screenRenderHeight } from "./reader-state";
export type { ReaderStore } from "./reader-store";
export { TEXTS } from "./reader-texts";

export const PAGE_CACHE_SIZE = 16;

export interface ReaderOptions {
  root: HTMLElement;
  store: ReaderStore;
  openBook: (path: string) => Promise<LoadedDocument>;
  onBack: () => void;
  /** The file's right-to-left hint; tests give their own. */
  prefersRightToLeft?: (doc: LoadedDocument) => Promise<boolean>;
  /** Page renderer and frame clock; tests give their own. */
  render?: RenderBitmap;
  clock?: FrameClock;
  /** The book's outline; tests give their own. */
  outline?: ReadOutline;
  /** Where pages' text layers come from; recognised text stands in where a layer is nearly empty. */
  textSources?: readonly TextSource[];
  /** Where kept pictures come from and go; tests give their own. */
  keptPictures?: KeptPictureSources;
  /** Where trim boxes are kept between opens; tests give their own. */
  trimStore?: TrimStore;
  /** Text recognition of scanned pages; tests give their own. */
  recognition?: RecognitionServices;
}

const RECOGNITION: RecognitionServices = {
  host: {
    load: ocrLoad,
    status: ocrStatus,
    hold: ocrHold,
    recognise: (path, page, grey) => {
      const answer = ocrPage(path, page, grey.pixels, grey.width, grey.height);
      // The host has its copy as soon as the call is made.
      releaseBytes(grey.pixels);
      return answer;
    },
  },
  needs: pageNeedsRecognition,
  grey: greyPage,
  rest: (doc) => restBackground(doc),
};

export class ReaderView {
  readonly #state = new ReaderState();
  readonly #turns: TurnQueue;
  readonly #zoom: ZoomPan;
  readonly #pages: PageBitmapCache;
  readonly #session: ReaderSession;

  constructor(options: ReaderOptions) {
    const { root, store } = options;
    const state = this.#state;
    const bookArea = requireElement(root, "[data-book-area]", HTMLElement);
    const trims = new PageTrims(options.trimStore ?? { load: trimLoad, save: trimSave });
    // From the cached pictures: switching colours needs no render.
    const night = new NightToggle(root, store, () => {
      if (state.hasDocument) void this.#session.goToSpread(state.spread);
    });
    const canvases = new SpreadCanvases(
      requireElement(root, '[data-page="left"]', HTMLCanvasElement),
      requireElement(root, '[data-page="right"]', HTMLCanvasElement),
      {
        cropOf: (page) => (state.layout.isTrimmed ? trims.cropOf(page, state.geometry) : null),
        isNight: () => night.isOn,
      },
    );
    const render = options.render ?? renderBitmap;
    const pages = new PageBitmapCache(PAGE_CACHE_SIZE, render, drawFailedPage);
    const picture = async (page: number) => {
      const found = await pages.get(page);
      return state.layout.isTrimmed ? trims.ensure(page, found) : found;
    };
    const zoom = new ZoomPan(state, {
      bookArea,
      zoomHost: requireElement(root, "[data-zoom-host]", HTMLElement),
      label: requireElement(root, "[data-zoom-label]", HTMLElement),
      cached: picture,
      uncached: (page, height) => pages.renderUncached(page, height),
      draw: (side, picture) => canvases.draw(side, picture),
    });
    const sheet = new SheetLayout(state, bookArea, requireElement(root, "[data-sheet]", HTMLElement), () =>
      zoom.reapplyPan(),
    );
    const commands: ReaderCommands = {
      goToSpread: (spread) => this.goToSpread(spread),
      changeLayout: (choice) => this.#session.changeLayout(choice),
      toggleLayout: (item) => this.#session.toggleLayout(item),
    };
    const outline = new OutlinePanel(root, state, store, commands, options.outline ?? ((doc) => readOutline(doc)));
    const overview = new PageOverview(root, state, commands, {
      render: async (doc, page, height) =>
        (await cachedThumbnail(pages.peek(page), height, scaleWithEngine)) ?? render(doc, page, height),
      idle: () => pages.settled(),
    });
    const goTo = new GoToPage(root, state, commands);
    // The overview's thumbnails in view are the reader's to see too: background work waits for them.
    const quiet = new ReaderQuiet({
      root,
      animating: () => state.animating,
      rendersSettled: async () => {
        await pages.settled();
        await overview.settled();
      },
    });
    const recognition: RecognitionStatus = new RecognitionStatus({
      root,
      state,
      services: options.recognition ?? RECOGNITION,
      quiet: () => quiet.wait(),
      onReaderInput: (listener) => quiet.onInput(listener),
      changed: () => find.sourcesChanged(),
      searching: () => find.reading,
    });
    const find: FindBar = new FindBar({
      root,
      state,
      commands,
      canvases: [canvases.left, canvases.right],
      sources: (options.textSources ?? [pdfTextSource]).map((layer) => withRecognisedText(layer, () => recognition.current)),
      quiet: () => quiet.wait(),
      recognising: () => recognition.current?.progress.forSearch ?? false,
    });
    const keeper = new ReopenKeeper({
      state,
      canvases,
      sheet,
      settled: () => pages.settled(),
      backdrop: () => backdropOf(bookArea),
      isProtected: (doc) => isProtected(doc),
      isNight: () => night.isOn,
      sources: options.keptPictures,
    });
    // Every bar button, field and panel of the reader, the keeper of the reopen
    // picture and the closer of the background open (last: after find and
    // recognition have stopped): a new one is made here and nowhere else.
    const controls: readonly ReaderControl[] = [
      new ReaderBar(root, options.onBack),
      new PageSlider(root, state, commands),
      new CoverToggle(root, state, commands),
      new LayoutMenu(root, state, commands),
      night,
      outline,
      overview,
      goTo,
      find,
      keeper,
      recognition,
      // Looked up when used: tests that stand in for the PDF module need not give it.
      new BackgroundCloser(state, async (doc) => closeBackground(doc)),
    ];
    const position = new PositionSync(state, store, pages, controls);
    const leaf = new Leaf(
      {
        flipper: requireElement(root, "[data-flipper]", HTMLElement),
        front: requireElement(root, "[data-flipper-front]", HTMLCanvasElement),
        back: requireElement(root, "[data-flipper-back]", HTMLCanvasElement),
        shade: requireElement(root, "[data-flipper-shade]", HTMLElement),
      },
      options.clock,
    );
    const turns = new TurnQueue(
      state,
      {
        left: canvases.left,
        right: canvases.right,
        picture,
        syncPosition: () => position.sync(),
        drawBitmap: (canvas, shown) => canvases.paint(canvas, shown),
        copyCanvas,
        reducedMotion: prefersReducedMotion,
        afterSettle: () => zoom.afterSettle(),
      },
      leaf,
    );
    state.onNewGeneration(() => turns.cancel());
    this.#session = new ReaderSession({
      root,
      message: requireElement(root, "[data-reader-message]", HTMLElement),
      state,
      store,
      openBook: options.openBook,
      prefersRightToLeft: options.prefersRightToLeft ?? prefersRightToLeft,
      pages,
      picture,
      trims,
      canvases,
      sheet,
      zoom,
      position,
      controls,
      keeper,
    });
    listenForInput({
      root,
      bookArea,
      state,
      zoom,
      find,
      queueStep: (direction) => turns.queueStep(direction),
      goToSpread: commands.goToSpread,
      toggleLayout: commands.toggleLayout,
      navigate: (to) => {
        if (to === "outline") outline.toggle(true);
        else if (to === "overview") overview.toggle();
        else goTo.open();
      },
      takeKey: (event) => controls.some((control) => control.takeKey?.(event) ?? false),
    });
    this.#pages = pages;
    this.#zoom = zoom;
    this.#turns = turns;
  }

  get isActive(): boolean {
    return this.#state.isActive;
  }

  get currentPath(): string | null {
    return this.#state.document?.path ?? null;
  }

  /** Position and state, for tests and benchmarks. */
  get state() {
    const state = this.#state;
    return {
      spread: state.spread,
      spreadCount: state.hasDocument ? state.spreadCount : 0,
      /** How the open book's pages pair up. */
      geometry: state.geometry,
      /** 0-based pages of the spread on screen, -1 for an empty side. */
      pagesNow: state.hasDocument ? state.pagesNow() : { left: -1, right: -1 },
      isSinglePage: state.isSinglePage,
      isCoverSingle: state.isCoverSingle,
      isRightToLeft: state.isRightToLeft,
      isOnePage: state.layout.isOnePage,
      lonePages: [...state.layout.lonePages],
      animating: this.#turns.animating,
      pendingSteps: this.#turns.pendingSteps,
      generation: state.generation,
      renderHeight: state.renderHeight,
      zoom: this.#zoom.zoom,
      pan: this.#zoom.pan,
      sharpened: this.#zoom.sharpened,
      sheetBox: { ...state.sheetBox },
    };
  }

  /** `beforeShow` runs right before the reader screen shows; `facts` are the file's, when just read. */
  open(path: string, beforeShow?: () => void, facts?: FileFacts): Promise<void> {
    // With the book rather than at start: a library-only start has no page to fail.
    loadFailedPageFont();
    return this.#session.open(path, beforeShow, facts);
  }

  close(): void {
    this.#session.close();
  }

  /** A jump: never animated; drops queued turns. */
  goToSpread(spread: number): Promise<void> {
    return this.#session.goToSpread(spread);
  }

  /** Resolves once the pictures asked for so far (the spread and its prefetched neighbours) are rendered. */
  rendersSettled(): Promise<void> {
    return this.#pages.settled();
  }

  queueStep(direction: 1 | -1): void {
    this.#turns.queueStep(direction);
  }
}
