// Loaded only when the page is driven by WebDriver (end-to-end tests and
// benchmarks): gives the tests the page's own modules to call in the real
// window, and probes that read or drive the page for them, called by name
// (probe() in tests/e2e/harness.mjs). Never loaded in normal use.
import * as commands from "../shared/commands";
import * as pdf from "../pdf/pdf";
import * as spread from "../reader/spread";
import * as trimBox from "../reader/trim-box";
import { samplePicture } from "../reader/page-trims";
import * as night from "../reader/night-colours";
import { getDocument } from "pdfjs-dist";
import { documentOptions } from "../pdf/options";
import { PageBitmapCache } from "../reader/bitmap-cache";
import { requireElement } from "../shared/dom";
import { LibraryStore } from "../shared/library-store";
import { listenHost, observeCommands, type CommandArgs, type HostEvent } from "../shared/host";
import { startedPage, type StartedPage } from "./start";
import { frameLog } from "./frame-log";
import { readerFrames } from "./reader-frames";

declare global {
  interface Window {
    leafwendTest?: unknown;
  }
}

/** One host command as the page sent it, and how it ended. */
export interface CommandRecord {
  name: string;
  /** The JSON arguments; null for a byte payload. */
  args: Record<string, unknown> | null;
  sentAt: number;
  answeredAt?: number;
  /** Length of a byte answer. */
  bytes?: number;
  /** Any other answer. */
  value?: unknown;
  error?: string;
}

// The host object is frozen, so the count is taken on our side of it: tests
// see how many reads an open or a render really costs.
const records: CommandRecord[] = [];

function argsOf(args: CommandArgs): Record<string, unknown> | null {
  if (args instanceof ArrayBuffer || ArrayBuffer.isView(args) || Array.isArray(args)) return null;
  return { ...args };
}

observeCommands((name, args, answer) => {
  const record: CommandRecord = { name, args: argsOf(args), sentAt: performance.now() };
  records.push(record);
  answer.then(
    (value) => {
      record.answeredAt = performance.now();
      if (value instanceof ArrayBuffer || ArrayBuffer.isView(value)) record.bytes = value.byteLength;
      else record.value = value;
    },
    (error: unknown) => {
      record.answeredAt = performance.now();
      record.error = String(error instanceof Error ? error.message : error);
    },
  );
});

const commandLog = {
  /** Everything recorded since the last clear, oldest first. */
  records: (): CommandRecord[] => records.map((record) => ({ ...record })),
  clear: (): void => {
    records.length = 0;
  },
};

/** PDF.js itself, for tests that compare against its own defaults. */
const pdfjs = { getDocument, documentOptions };

// ---- probes

const element = (selector: string): HTMLElement => requireElement(document, selector, HTMLElement);
const canvasOf = (selector: string): HTMLCanvasElement => requireElement(document, selector, HTMLCanvasElement);
const delay = (ms: number) => new Promise<void>((resolve) => setTimeout(resolve, ms));

function started(): StartedPage {
  const page = startedPage();
  if (!page) throw new Error("the page has not started yet");
  return page;
}

function context2d(canvas: HTMLCanvasElement): CanvasRenderingContext2D {
  const context = canvas.getContext("2d");
  if (!context) throw new Error("no 2D context");
  return context;
}

/** The toast's text while it shows, else null. */
function toastText(): string | null {
  return element("[data-toast]").hidden ? null : element("[data-toast-text]").textContent;
}

function hideToast(): true {
  element("[data-toast]").hidden = true;
  return true;
}

function click(selector: string): true {
  element(selector).click();
  return true;
}

interface Box {
  x: number;
  y: number;
  width: number;
  height: number;
}

function boxOf(element: Element): Box {
  const { x, y, width, height } = element.getBoundingClientRect();
  return { x, y, width, height };
}

/** Where the first shown element matching `selector` is, in the page's coordinates; null if none shows. */
function box(selector: string): Box | null {
  const shown = [...document.querySelectorAll(selector)].find((e) => e.getClientRects().length > 0);
  return shown ? boxOf(shown) : null;
}

/** A canvas's colour at its centre, [red, green, blue], or null while it is empty. */
function centreColour(canvas: HTMLCanvasElement): number[] | null {
  if (canvas.width === 0) return null;
  return [...context2d(canvas).getImageData(canvas.width >> 1, canvas.height >> 1, 1, 1).data.subarray(0, 3)];
}

const pageNumberOf = (canvas: HTMLCanvasElement) => canvas.dataset.pageNumber ?? null;

/** The reader as the page sees it; null before start-up. */
function readerState() {
  const page = startedPage();
  if (!page) return null;
  const { reader, store } = page;
  const canvases = [canvasOf('[data-page="left"]'), canvasOf('[data-page="right"]')];
  const book = reader.currentPath ? store.find(reader.currentPath) : undefined;
  const message = element("[data-reader-message]");
  const toggle = element("[data-cover-toggle]");
  return {
    ...reader.state,
    path: reader.currentPath,
    active: reader.isActive,
    label: element("[data-page-label]").textContent,
    slider: requireElement(document, "[data-page-slider]", HTMLInputElement).value,
    lastPage: book ? book.lastPage : null,
    finishedAt: book ? book.finishedAt : null,
    centreColour: canvases.map(centreColour),
    /** The page number each canvas is marked with, drawn or failed; null while empty. */
    pageNumbers: canvases.map(pageNumberOf),
    hasImages: canvases.map((canvas) => canvas.classList.contains("has-image")),
    message: message.hidden ? null : message.textContent,
    toggleHidden: toggle.hidden,
    toggleText: toggle.textContent,
    single: element("[data-sheet]").classList.contains("is-single"),
    flipperHidden: element("[data-flipper]").hidden,
    zoomLabel: element("[data-zoom-label]").textContent,
  };
}

/**
 * Jumps to every spread of the open book in turn, waiting up to `bound` ms
 * each for both sides to show the spread's own pages, drawn or marked failed.
 * The spread count, the slowest spread and how many sides show a failed page,
 * or the spread that got stuck.
 */
async function visitEverySpread(bound: number) {
  const { reader } = started();
  const canvases = [canvasOf('[data-page="left"]'), canvasOf('[data-page="right"]')];
  const slowest = { ms: 0, spread: -1 };
  for (let spread = 0; spread < reader.state.spreadCount; spread++) {
    const startedAt = performance.now();
    void reader.goToSpread(spread);
    const settled = () => {
      const { spread: now, pagesNow } = reader.state;
      const want = [pagesNow.left, pagesNow.right].map((page) => (page < 0 ? null : String(page + 1)));
      return now === spread && canvases.every((canvas, i) => pageNumberOf(canvas) === want[i]);
    };
    while (!settled()) {
      if (performance.now() - startedAt > bound) return { stuck: spread, shown: canvases.map(pageNumberOf) };
      await delay(20);
    }
    const ms = performance.now() - startedAt;
    if (ms > slowest.ms) Object.assign(slowest, { ms, spread });
  }
  return { spreads: reader.state.spreadCount, slowest, failedPages: document.querySelectorAll("[data-page-failed]").length };
}

/** The password dialog: whether it is open, the book it names, the wrong-password line, the field and its focus. */
function passwordDialog() {
  const field = requireElement(document, "[data-password-input]", HTMLInputElement);
  return {
    open: requireElement(document, "[data-password]", HTMLDialogElement).open,
    title: element("[data-password-title]").textContent,
    wrong: !element("[data-password-error]").hidden,
    field: field.value,
    focused: document.activeElement === field,
  };
}

/** What the user sees: the open book, which screen and overlay show, the toast, the library's books; null before start-up. */
function screen() {
  const page = startedPage();
  if (!page) return null;
  return {
    reader: page.reader.isActive ? page.reader.currentPath : null,
    library: !element('[data-view="library"]').hidden,
    overlay: !element("[data-drop-overlay]").hidden,
    toast: toastText(),
    books: page.store.books.map((book) => book.path).sort(),
    href: location.href,
  };
}

const cardElements = () => [...document.querySelectorAll(".book-card")];
const titleOf = (card: Element) => card.querySelector(".book-title")?.textContent ?? null;

/** The library's cards in order: title, cover state and the line below the title. */
function cards() {
  return cardElements().map((card) => ({
    title: titleOf(card),
    cover: card.querySelector<HTMLElement>(".cover")?.dataset.state ?? null,
    meta: card.querySelector(".book-meta")?.textContent ?? null,
  }));
}

function cardPart(title: string, selector: string): HTMLElement {
  const card = cardElements().find((c) => titleOf(c) === title);
  if (!card) throw new Error(`no card titled ${title}`);
  return requireElement(card, selector, HTMLElement);
}

const cardBox = (title: string, selector: string): Box => boxOf(cardPart(title, selector));

function clickCard(title: string, selector: string): true {
  cardPart(title, selector).click();
  return true;
}

/** Clicks as clickCard does; the click's time (performance.now()), for readerFrames. */
function clickCardAt(title: string, selector: string): number {
  const part = cardPart(title, selector);
  const at = performance.now();
  part.click();
  return at;
}

/** The frames that changed the screen or a page canvas since `from` (performance.now()), oldest first. */
const readerFramesSince = (from: number) => readerFrames.since(from);

/** Opens the reader makes wait here until releaseBookOpens: PDF.js has not even seen the file. */
let heldOpens: (() => void)[] | null = null;

function holdBookOpens(): true {
  const { documents } = started();
  if (heldOpens) return true;
  const held: (() => void)[] = [];
  heldOpens = held;
  const open = documents.open.bind(documents);
  documents.open = async (...args: Parameters<typeof open>) => {
    if (heldOpens === held) await new Promise<void>((resolve) => held.push(resolve));
    return open(...args);
  };
  return true;
}

/** Lets held and later opens go; how many were held. */
function releaseBookOpens(): number {
  const held = heldOpens ?? [];
  heldOpens = null;
  for (const release of held) release();
  return held.length;
}

/**
 * The library screen once it shows, the reader is closed and no card's cover
 * is loading: how many books, cards and the count it names; else null.
 */
function librarySettled() {
  const page = started();
  if (element('[data-view="library"]').hidden || !element('[data-view="reader"]').hidden || page.reader.isActive) return null;
  const covers = cards().map((card) => card.cover);
  if (covers.length === 0 || covers.includes("loading")) return null;
  return { books: page.store.books.length, cards: covers.length, count: element("[data-book-count]").textContent };
}

/** The last open started by openBook: how long it took, once it ended, however late. */
let lastOpen: { took: number | null } = { took: null };

/**
 * Opens a book the user's way, through the intake ("intake", as a dropped or
 * chosen file) or from its card ("library"), and reports once the reader
 * settled or `bound` ms ran out (ended: "hung").
 */
async function openBook(path: string, bound: number, door: "intake" | "library") {
  const page = started();
  const startedAt = performance.now();
  // A protected book asks for its password: answered as a reader who has none.
  const password = requireElement(document, "[data-password]", HTMLDialogElement);
  const cancelPassword = setInterval(() => {
    if (password.open) click("[data-password-cancel]");
  }, 50);
  const work = door === "library" ? page.intake.openFromLibrary(path) : page.intake.intakePaths([path], true);
  const record: typeof lastOpen = { took: null };
  lastOpen = record;
  work.finally(() => (record.took = performance.now() - startedAt)).catch(() => {});
  let timer: ReturnType<typeof setTimeout> | undefined;
  const ended = await Promise.race([
    work.then(
      () => "settled",
      (error: unknown) => `threw: ${String(error instanceof Error ? error.message : error)}`,
    ),
    new Promise<string>((resolve) => (timer = setTimeout(() => resolve("hung"), bound))),
  ]);
  clearTimeout(timer);
  clearInterval(cancelPassword);
  const message = element("[data-reader-message]");
  return {
    ended,
    ms: performance.now() - startedAt,
    path: page.reader.currentPath,
    active: page.reader.isActive,
    message: message.hidden ? null : message.textContent,
    label: element("[data-page-label]").textContent,
    drawn: [...document.querySelectorAll("[data-page]")].some((canvas) => canvas.classList.contains("has-image")),
  };
}

/** How long the last openBook took in the end; null while it runs. */
const lastOpenTook = (): number | null => lastOpen.took;

/** Host events heard since listenEvents started on them, with their arrival on the wall clock. */
const heard: { event: HostEvent; at: number }[] = [];
const listened = new Set<string>();

async function listenEvents(names: string[]): Promise<true> {
  for (const name of names.filter((n) => !listened.has(n))) {
    listened.add(name);
    await listenHost(name, (event) => heard.push({ event, at: Date.now() }));
  }
  return true;
}

/** The events as the host sent them, oldest first. */
const heardEvents = (): HostEvent[] => heard.map((h) => h.event);
/** When each heard event arrived (Date.now()). */
const heardAt = (): number[] => heard.map((h) => h.at);

function forgetHeard(): true {
  heard.length = 0;
  return true;
}

/** take_pending_files as the page sent it since the command log was cleared: calls answered, and the paths taken. */
function takenFiles() {
  const answered = records.filter((r) => r.name === "take_pending_files" && r.answeredAt !== undefined);
  const paths = answered.filter((r) => !r.error).flatMap((r) => r.value as string[]);
  return { answered: answered.length, paths };
}

/** The first paint's wall-clock time (an animation frame if none was recorded). */
function firstPaint(): Promise<{ at: number; kind: string }> {
  return new Promise((resolve) => {
    const entries = performance.getEntriesByType("paint");
    const first = entries.find((e) => e.name === "first-contentful-paint") ?? entries[0];
    if (first) return resolve({ at: performance.timeOrigin + first.startTime, kind: first.name });
    requestAnimationFrame(() => resolve({ at: performance.timeOrigin + performance.now(), kind: "animation frame" }));
  });
}

// -- PDF probes: the page's own PDF modules beside PDF.js's own code

class Timeout extends Error {}

/** Bounds a step, so that a hang fails the test instead of stalling it. */
function within<T>(ms: number, what: string, work: Promise<T>): Promise<T> {
  let timer: ReturnType<typeof setTimeout> | undefined;
  const limit = new Promise<never>((_, reject) => (timer = setTimeout(() => reject(new Timeout(what)), ms)));
  return Promise.race([work, limit]).finally(() => clearTimeout(timer));
}

/** A failed step: { timedOut: step } for a hang, else the error's name and message. */
function outcome(error: unknown) {
  if (error instanceof Timeout) return { timedOut: error.message };
  return {
    error: error instanceof Error ? { name: error.name, message: error.message } : { name: typeof error, message: String(error) },
  };
}

/** Pixels that are not near-white. */
function inkOf(canvas: HTMLCanvasElement): number {
  const px = context2d(canvas).getImageData(0, 0, canvas.width, canvas.height).data;
  let ink = 0;
  for (let i = 0; i < px.length; i += 4) if (px[i] < 200 || px[i + 1] < 200 || px[i + 2] < 200) ink++;
  return ink;
}

const pixel = (canvas: HTMLCanvasElement, x: number, y: number) =>
  Array.from(context2d(canvas).getImageData(x, y, 1, 1).data);

/** Opens a file and draws page 1 `height` px tall: the document's facts and the ink drawn, or the step that failed. */
async function drawFirstPage(path: string, height: number) {
  let doc: pdf.LoadedDocument;
  try {
    doc = await within(30000, "open", pdf.openDocument(path));
  } catch (error) {
    return { open: outcome(error) };
  }
  const opened = { pageCount: doc.pageCount, pageAspect: doc.pageAspect, isLandscape: doc.isLandscape };
  try {
    const canvas = await within(30000, "render", pdf.renderPage(doc, 0, height));
    const drawn = { width: canvas.width, height: canvas.height, ink: inkOf(canvas) };
    canvas.width = 0;
    return { opened, drawn };
  } catch (error) {
    return { opened, render: outcome(error) };
  } finally {
    await within(30000, "close", pdf.closeDocument(doc)).catch(() => {});
  }
}

/** Opens a file with the command log cleared and draws page 1: the commands the open and the render cost, and pixels at `samples`. */
async function openAndDraw(path: string, height: number, samples: [number, number][]) {
  commandLog.clear();
  let doc: pdf.LoadedDocument;
  try {
    doc = await within(60000, "open", pdf.openDocument(path));
  } catch (error) {
    return { open: outcome(error) };
  }
  const atOpen = commandLog.records();
  try {
    const canvas = await within(90000, "render", pdf.renderPage(doc, 0, height));
    const drawn = { width: canvas.width, height: canvas.height, samples: samples.map(([x, y]) => pixel(canvas, x, y)) };
    canvas.width = 0;
    return { isLandscape: doc.isLandscape, atOpen, all: commandLog.records(), drawn };
  } catch (error) {
    return { render: outcome(error) };
  } finally {
    await within(30000, "close", pdf.closeDocument(doc)).catch(() => {});
  }
}

/** A document held open, with a bitmap cache on it, while its file is deleted. */
let deletedCase: { doc: pdf.LoadedDocument; cache: PageBitmapCache } | null = null;

/** Opens the file, draws page 1 300 px tall and keeps it open with a cache; its width, or the failure. */
async function openForDeletion(path: string) {
  try {
    const doc = await within(30000, "open", pdf.openDocument(path));
    const bitmap = await within(30000, "first page", pdf.renderBitmap(doc, 0, 300));
    deletedCase = { doc, cache: new PageBitmapCache(16, pdf.renderBitmap) };
    deletedCase.cache.setBook(doc, 300);
    return { width: bitmap.width };
  } catch (error) {
    return outcome(error);
  }
}

/**
 * With the held document's file gone: the other pages rendered straight and
 * through the cache all at once, as a reader turning pages would, then the
 * close and an open again; how each settled.
 */
async function renderAfterDeletion(path: string, pageCount: number) {
  if (!deletedCase) throw new Error("no document held open");
  const { doc, cache } = deletedCase;
  const settle = (what: string, work: Promise<unknown>) =>
    within(20000, what, work).then(
      (value) => ({ resolved: value instanceof ImageBitmap ? value.width : null }),
      (error: unknown) => ({ rejected: outcome(error) }),
    );
  const straight = [];
  const cached = [];
  for (let i = 1; i < pageCount; i++) {
    if (i % 2) straight.push(settle(`render ${i}`, pdf.renderBitmap(doc, i, 300)));
    else cached.push(settle(`cached ${i}`, cache.get(i)));
  }
  const result = {
    straight: await Promise.all(straight),
    cached: await Promise.all(cached),
    stillOpen: pdf.isDocumentOpen(doc),
    close: await settle("close", pdf.closeDocument(doc).then(() => null)),
    reopen: await settle("reopen", pdf.openDocument(path)),
  };
  cache.setBook(null, 0);
  deletedCase = null;
  return result;
}

/** Page 1 of `book` started and `other` closed right behind it, then page 1 again; each render's size, "hung" or "failed: …". */
async function decoderRace(other: string, book: string, bound: number) {
  const inTime = (work: Promise<HTMLCanvasElement>) =>
    Promise.race([
      work.then(
        (canvas) => {
          const size = [canvas.width, canvas.height];
          canvas.width = 0;
          return size;
        },
        (error: unknown) => `failed: ${String(error)}`,
      ),
      delay(bound).then(() => "hung"),
    ]);
  const first = await pdf.openDocument(other);
  const doc = await pdf.openDocument(book);
  // Page 1 is at hand, so the render's request goes out at once; the close goes right behind it.
  await doc.pdf.getPage(1);
  const drawn = inTime(pdf.renderPage(doc, 0, 200));
  await delay(0);
  const closed = pdf.closeDocument(first);
  const result = { first: await drawn, again: await inTime(pdf.renderPage(doc, 0, 100)) };
  await closed;
  await pdf.closeDocument(doc);
  return result;
}

/** Sizes of the ImageBitmaps drawn onto each canvas (and offscreen canvas) until stop(). */
function recordBitmapDraws() {
  type DrawImage = (this: { canvas: unknown }, source: CanvasImageSource, ...rest: number[]) => void;
  const prototypes = [CanvasRenderingContext2D.prototype, OffscreenCanvasRenderingContext2D.prototype] as unknown as {
    drawImage: DrawImage;
  }[];
  const originals = prototypes.map((prototype) => prototype.drawImage);
  const drawn = new Map<unknown, string[]>();
  prototypes.forEach((prototype, i) => {
    prototype.drawImage = function (source, ...rest) {
      if (source instanceof ImageBitmap) drawn.set(this.canvas, [...(drawn.get(this.canvas) ?? []), `${source.width}x${source.height}`]);
      originals[i].call(this, source, ...rest);
    };
  });
  return { drawn, stop: () => prototypes.forEach((prototype, i) => (prototype.drawImage = originals[i])) };
}

/** One render: page, height, and how long after its group started it begins. */
interface RenderStep {
  page: number;
  height: number;
  after?: number;
}

/**
 * Renders groups of pages with the page's own renderPage (each group's renders
 * started together, the groups one after another) and compares the last render
 * with PDF.js's own decoder at the same size. Names the bitmaps drawn onto that
 * render's canvas (what the worker decoded for it) and anywhere at all (a mask
 * is drawn through a canvas of its own).
 */
async function compareWithPdfjs(path: string, groups: RenderStep[][]) {
  const draws = recordBitmapDraws();
  let native: HTMLCanvasElement | undefined;
  let last: RenderStep | undefined;
  let nativeMs: number;
  try {
    const doc = await pdf.openDocument(path);
    const t = performance.now();
    for (const group of groups) {
      const canvases = await Promise.all(
        group.map(async ({ page, height, after = 0 }) => {
          if (after) await delay(after);
          return pdf.renderPage(doc, page, height);
        }),
      );
      native = canvases.at(-1);
      last = group.at(-1);
    }
    nativeMs = performance.now() - t;
    await pdf.closeDocument(doc);
  } finally {
    draws.stop();
  }
  if (!native || !last) throw new Error("no render");

  const { size } = await commands.fileInfo(path);
  const data = await commands.readRange(path, 0, size);
  const task = getDocument({ ...documentOptions(location.href), data, isImageDecoderSupported: false });
  const page = await (await task.promise).getPage(last.page + 1);
  const viewport = page.getViewport({ scale: last.height / page.getViewport({ scale: 1 }).height });
  const stock = document.createElement("canvas");
  stock.width = native.width;
  stock.height = native.height;
  await page.render({ canvas: stock, viewport }).promise;
  await task.destroy();

  const a = context2d(native).getImageData(0, 0, native.width, native.height).data;
  const b = context2d(stock).getImageData(0, 0, stock.width, stock.height).data;
  // Sharpness: the mean step between neighbouring pixels; a blurred picture has smaller steps.
  const steps = (p: Uint8ClampedArray) => {
    let total = 0;
    for (let i = 4; i < p.length; i += 4) total += Math.abs(p[i] - p[i - 4]);
    return total / (p.length / 4);
  };
  let sum = 0;
  let far = 0;
  let ink = 0;
  let chroma = 0;
  let samples = 0;
  for (let i = 0; i < a.length; i += 4) {
    for (let c = 0; c < 3; c++) {
      const d = Math.abs(a[i + c] - b[i + c]);
      sum += d;
      if (d > 24) far++;
      samples++;
    }
    if (a[i] < 100) ink++;
    chroma = Math.max(chroma, Math.abs(a[i] - a[i + 2]));
  }
  return {
    width: native.width,
    height: native.height,
    mean: sum / samples,
    far: far / samples,
    ink: ink / (a.length / 4),
    chroma,
    nativeMs,
    bitmaps: draws.drawn.get(native) ?? [],
    sharpness: steps(a) / steps(b),
    anyBitmaps: [...new Set([...draws.drawn.values()].flat())],
  };
}

const probes = {
  readerState,
  visitEverySpread,
  passwordDialog,
  screen,
  toastText,
  hideToast,
  click,
  box,
  cards,
  cardBox,
  clickCard,
  clickCardAt,
  readerFramesSince,
  holdBookOpens,
  releaseBookOpens,
  librarySettled,
  openBook,
  lastOpenTook,
  listenEvents,
  heardEvents,
  heardAt,
  forgetHeard,
  takenFiles,
  firstPaint,
  drawFirstPage,
  openAndDraw,
  openForDeletion,
  renderAfterDeletion,
  decoderRace,
  compareWithPdfjs,
};

window.leafwendTest = {
  commands,
  pdf,
  pdfjs,
  spread,
  /** Trim boxes and night colours, for the benchmark that weighs them against a render. */
  trim: { ...trimBox, samplePicture, ...night },
  PageBitmapCache,
  LibraryStore,
  commandLog,
  frameLog,
  /** The running page's store, reader, library screen and intake; null until start-up made them. */
  page: startedPage,
  probes,
};
