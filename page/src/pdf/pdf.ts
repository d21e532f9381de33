// PDF.js set-up, opening documents through the host, rendering pages, closing.
import {
  AnnotationMode,
  GlobalWorkerOptions,
  PDFWorker,
  getDocument,
  type PDFDocumentLoadingTask,
  type PDFDocumentProxy,
  type PDFPageProxy,
} from "pdfjs-dist";
import workerUrl from "./worker?worker&url";
import { pathKey } from "../shared/book-paths";
import { fileInfo, flateImage, jpegDecode, readRange } from "../shared/commands";
import { DocumentCache } from "./document-cache";
import {
  DOCUMENT_CACHE_SIZE,
  FALLBACK_DEADLINE_MS,
  INITIAL_RANGE,
  RENDER_DEADLINE_MS,
  RENEW_AFTER_BYTES,
  BACKGROUND_RENEW_AFTER_BYTES,
  WHOLE_FILE_LIMIT,
  canvasSize,
  documentOptions,
  rangedOptions,
  type DocumentOptions,
} from "./options";
import { anchorPdf } from "./anchor";
import { untilAborted, whileEither } from "./lifetime";
import { DeadlinePassed, withDeadline } from "./deadline";
import { answerPasswords, type PasswordPrompt } from "./password";
import { DocumentSessions, type Session } from "./document-sessions";
import { BackgroundDocument } from "./background-document";
import type { LoadedDocument } from "./types";
import { RangeTransport } from "./range-transport";
import { binaryDataFactory } from "./binary-data";
import { RENDER_SCALE_MESSAGE, pixelsPerUnit } from "./image-fit";
import { HOST_DECODE_PORT, HOST_WORKER_PORT, serveHostPictures } from "./host-pictures";
import { RenderScales } from "./render-scales";
import { resolveOutline, type OutlineEntry } from "./outline";
import { greyOf, releaseBytes, type GreyPage } from "./grey-pixels";

export type { LoadedDocument } from "./types";
export type { OutlineEntry } from "./outline";
export { PasswordCancelled, isPasswordError, type PasswordPrompt } from "./password";

GlobalWorkerOptions.workerSrc = workerUrl;

/** A PDF.js worker, its anchor document and the render scales it is told. */
interface PdfThread {
  worker: PDFWorker;
  /** Settles once the worker's anchor document is open (see anchor.ts); it is never closed. */
  anchored: Promise<unknown>;
  scales: RenderScales;
}

function startThread(): PdfThread {
  const worker = new PDFWorker();
  // The host decodes its JPEGs at a reduced size and averages its Flate
  // images down; the ports are posted once the worker is up, before the
  // anchor's open (below) and so before any picture.
  void worker.promise.then(
    () => {
      const ports = [HOST_DECODE_PORT, HOST_WORKER_PORT].map((name) => {
        const channel = new MessageChannel();
        serveHostPictures(channel.port1, { jpegDecode, flateImage });
        return [name, channel.port2] as const;
      });
      (worker.port as Worker | null | undefined)?.postMessage(
        Object.fromEntries(ports),
        ports.map(([, port]) => port),
      );
    },
    () => {},
  );
  // With the same options as every book: the decoders are fetched through it.
  const anchor = getDocument({ ...documentOptions(location.href), data: anchorPdf(), worker });
  // Tells the worker how large its JPEGs may be decoded: to the largest render in flight.
  const scales = new RenderScales((scale) => {
    (worker.port as Worker | null | undefined)?.postMessage({ [RENDER_SCALE_MESSAGE]: scale });
  });
  return { worker, anchored: anchor.promise.catch(() => {}), scales };
}

/**
 * One PDF.js worker serves every book the reader shows. Its code (over a
 * megabyte) is loaded once, while the first open asks the host for the file,
 * instead of on every open.
 */
let readerThread: PdfThread | null = null;
/** Workers for background opens (find's text, recognition), each started by the first open on it, with its opens. */
const backgroundThreads: ({ thread: PdfThread; opens: number } | null)[] = [];

function readerWorker(): PdfThread {
  if (!readerThread || readerThread.worker.destroyed) readerThread = startThread();
  return readerThread;
}

/**
 * Starts the worker ahead of the first open: loading and compiling its code
 * takes a few hundred milliseconds that the first book would otherwise wait.
 */
export function startPdfWorker(): void {
  readerWorker();
}

/** Render scales of documents opened elsewhere (a test's own): told to the reader's worker. */
const looseScales = new RenderScales((scale) => {
  (readerThread?.worker.port as Worker | null | undefined)?.postMessage({ [RENDER_SCALE_MESSAGE]: scale });
});

/** One PDF.js open of a file. Its lifetime is aborted when it is closed or loses a range read. */
interface PdfSession extends Session {
  pdf: PDFDocumentProxy;
  task: PDFDocumentLoadingTask;
  life: AbortController;
}

/** The opens behind each loaded document: one, or two while a replacement takes over. */
const sessionsOf = new WeakMap<LoadedDocument, DocumentSessions<PdfSession>>();

function endSession(session: { life: AbortController; task: PDFDocumentLoadingTask }, reason: unknown): void {
  if (session.life.signal.aborted) return;
  session.life.abort(reason);
  session.task.destroy().catch(() => {});
}

/** Opens the file with PDF.js; resolves once the document can be used. */
async function openSession(
  path: string,
  size: number,
  options: DocumentOptions,
  thread: PdfThread,
  askPassword?: PasswordPrompt,
): Promise<PdfSession & { password: string | undefined }> {
  const life = new AbortController();
  let task: PDFDocumentLoadingTask;
  let transport: RangeTransport | null = null;
  // The anchor, asked for first, is open before any book: no book is ever older on the worker.
  if (size <= WHOLE_FILE_LIMIT) {
    const data = await readRange(path, 0, size);
    await thread.anchored;
    task = getDocument({ ...options, data });
  } else {
    const initial = await readRange(path, 0, INITIAL_RANGE);
    await thread.anchored;
    transport = new RangeTransport(path, size, initial, (error) => endSession({ life, task }, error));
    task = getDocument({
      ...options,
      ...rangedOptions,
      range: transport,
      BinaryDataFactory: binaryDataFactory(transport.readWindows),
    });
  }
  const accepted = askPassword
    ? answerPasswords(task, askPassword, (error) => endSession({ life, task }, error))
    : () => options.password;
  try {
    const pdf = await untilAborted(life.signal, task.promise);
    const bytesRead = transport ? () => transport.bytesDelivered : () => 0;
    return { pdf, task, life, bytesRead, password: accepted() ?? options.password };
  } catch (error) {
    // A half-open document would keep its worker busy for nothing.
    endSession({ life, task }, error);
    throw error;
  }
}

function closeSession(session: PdfSession): Promise<void> {
  if (!session.life.signal.aborted) session.life.abort(new Error("문서가 닫혔습니다"));
  return session.task.destroy();
}

/** A fresh open of the same file; refused if the file is no longer the one first opened. */
async function reopenSession(
  same: { numPages: number; fingerprint: string | null },
  path: string,
  size: number,
  options: DocumentOptions,
  thread: PdfThread,
): Promise<PdfSession> {
  const next = await openSession(path, size, options, thread);
  if (next.pdf.numPages !== same.numPages || next.pdf.fingerprints[0] !== same.fingerprint) {
    await closeSession(next).catch(() => {});
    throw new Error("파일이 바뀌었습니다");
  }
  return next;
}

/** How each loaded document was opened, for opens of the same file made later. */
interface Opening {
  path: string;
  size: number;
  /** The options every later open of this file uses: the accepted password included, kept only here. */
  options: DocumentOptions;
  thread: PdfThread;
  /** Bytes an open may read before it is replaced. */
  budget: number;
}
const openingOf = new WeakMap<LoadedDocument, Opening>();

/**
 * Opens a book. `askPassword` is asked when the file is protected (again after
 * a wrong one); without it a protected file fails as PDF.js reports it.
 * `glyphsAsPaths` draws text without adding the book's fonts to the page, whose
 * every font change restyles all of it; small pictures look the same.
 */
export async function openDocument(
  path: string,
  askPassword?: PasswordPrompt,
  { glyphsAsPaths = false }: { glyphsAsPaths?: boolean } = {},
): Promise<LoadedDocument> {
  const { size } = await fileInfo(path);
  const thread = readerWorker();
  const base = { ...documentOptions(location.href), worker: thread.worker, ...(glyphsAsPaths ? { disableFontFace: true } : {}) };
  return openWith({ path, size, options: base, thread, budget: RENEW_AFTER_BYTES }, askPassword);
}

async function openWith(opening: Opening, askPassword?: PasswordPrompt): Promise<LoadedDocument> {
  const { path, size, options: base, thread, budget } = opening;
  const first = await openSession(path, size, base, thread, askPassword);
  const options: DocumentOptions = first.password === undefined ? base : { ...base, password: first.password };
  let doc: LoadedDocument;
  try {
    const page = await untilAborted(first.life.signal, first.pdf.getPage(1));
    let pageAspect: number;
    try {
      const viewport = page.getViewport({ scale: 1 });
      pageAspect = viewport.width / viewport.height;
    } finally {
      page.cleanup();
    }
    doc = { path, pdf: first.pdf, pageCount: first.pdf.numPages, pageAspect, isLandscape: pageAspect > 1 };
  } catch (error) {
    await closeSession(first).catch(() => {});
    throw error;
  }
  const same = { numPages: first.pdf.numPages, fingerprint: first.pdf.fingerprints[0] };
  const sessions = new DocumentSessions<PdfSession>(
    first,
    {
      open: () => reopenSession(same, path, size, options, thread),
      close: closeSession,
    },
    budget,
    (next) => {
      doc.pdf = next.pdf;
    },
  );
  sessionsOf.set(doc, sessions);
  openingOf.set(doc, { ...opening, options });
  return doc;
}

function scalesOf(doc: LoadedDocument): RenderScales {
  return openingOf.get(doc)?.thread.scales ?? looseScales;
}

/** True when the file asked for a password before it opened. */
export function isProtected(doc: LoadedDocument): boolean {
  return openingOf.get(doc)?.options.password !== undefined;
}

/** Runs work on the document's current open; a document without one (a test's own) runs on its proxy. */
function withSession<T>(doc: LoadedDocument, work: (pdf: PDFDocumentProxy, life: AbortSignal) => Promise<T>): Promise<T> {
  const sessions = sessionsOf.get(doc);
  if (!sessions) return work(doc.pdf, new AbortController().signal);
  return sessions.use((session) => work(session.pdf, session.life.signal));
}

type Surface = HTMLCanvasElement | OffscreenCanvas;

/**
 * Documents whose render got stuck, with their second open: the same file with
 * glyphs drawn as paths instead of loaded as engine fonts, which cannot wait
 * on the engine. Every later render of the document goes there.
 */
const fallbackOf = new WeakMap<LoadedDocument, Promise<LoadedDocument>>();

function fallbackDocument(doc: LoadedDocument): Promise<LoadedDocument> {
  let fallback = fallbackOf.get(doc);
  if (!fallback) {
    const opening = openingOf.get(doc);
    fallback = opening
      ? openWith({ ...opening, options: { ...opening.options, disableFontFace: true } })
      : Promise.reject(new Error("다시 열 수 없는 문서입니다"));
    fallback.catch(() => {});
    fallbackOf.set(doc, fallback);
  }
  return fallback;
}

/** Renders a page into a surface made at the page's size in device pixels; never waits past the deadlines. */
async function drawPage<S extends Surface>(
  doc: LoadedDocument,
  pageIndex: number,
  height: number,
  makeSurface: (width: number, height: number) => S,
): Promise<S> {
  if (!fallbackOf.has(doc)) {
    try {
      return await drawOnce(doc, pageIndex, height, makeSurface, RENDER_DEADLINE_MS, null);
    } catch (error) {
      if (!(error instanceof DeadlinePassed) || !openingOf.has(doc)) throw error;
      console.warn(`${pageIndex + 1}쪽이 ${RENDER_DEADLINE_MS} ms 안에 그려지지 않아 글꼴 없이 다시 그립니다`);
    }
  }
  return withDeadline(FALLBACK_DEADLINE_MS, null, async (signal) => {
    const fallback = await untilAborted(signal, fallbackDocument(doc));
    return drawOnce(fallback, pageIndex, height, makeSurface, FALLBACK_DEADLINE_MS, signal);
  });
}

async function drawOnce<S extends Surface>(
  doc: LoadedDocument,
  pageIndex: number,
  height: number,
  makeSurface: (width: number, height: number) => S,
  deadline: number,
  outer: AbortSignal | null,
): Promise<S> {
  return withSession(doc, (pdf, life) =>
    withDeadline(deadline, outer, (stop) =>
      whileEither(life, stop, async (ended) => {
        const page = await untilAborted(ended, pdf.getPage(pageIndex + 1));
        const base = page.getViewport({ scale: 1 });
        const viewport = page.getViewport({ scale: height / base.height });
        const leave = await scalesOf(doc).enter(page, pixelsPerUnit(viewport.transform), ended);
        try {
          ended.throwIfAborted();
          const size = canvasSize(viewport.width, viewport.height);
          const canvas = makeSurface(size.width, size.height);
          const task = page.render({ canvas: canvas as HTMLCanvasElement, viewport });
          try {
            await untilAborted(ended, task.promise);
          } catch (error) {
            task.cancel();
            throw error;
          }
          return canvas;
        } finally {
          page.cleanup();
          leave();
        }
      }),
    ),
  );
}


export function renderPage(doc: LoadedDocument, pageIndex: number, height: number): Promise<HTMLCanvasElement> {
  return drawPage(doc, pageIndex, height, (width, rows) => {
    const canvas = document.createElement("canvas");
    canvas.width = width;
    canvas.height = rows;
    return canvas;
  });
}

export async function renderBitmap(doc: LoadedDocument, pageIndex: number, height: number): Promise<ImageBitmap> {
  if (typeof OffscreenCanvas !== "undefined") {
    // The pixels move into the bitmap without a copy. A bitmap made from a
    // canvas element instead keeps a page's worth of memory alive after
    // close() in this engine, which adds up over a book.
    const canvas = await drawPage(doc, pageIndex, height, (width, rows) => new OffscreenCanvas(width, rows));
    const bitmap = canvas.transferToImageBitmap();
    canvas.width = 0;
    canvas.height = 0;
    return bitmap;
  }
  const canvas = await renderPage(doc, pageIndex, height);
  try {
    return await createImageBitmap(canvas);
  } finally {
    // Release the canvas's pixels now rather than at collection.
    canvas.width = 0;
    canvas.height = 0;
  }
}

/** Pictures are decoded for the operator list as if drawn this many pixels per unit: a few dozen pixels a page. */
const OPERATORS_SCALE = 0.1;

/**
 * The page's drawing operators and its box, for looking at what it draws.
 * Taken under a render claim like a render's (its turn on a clean page), but
 * a tiny one: PDF.js decodes every picture while it builds the list, which
 * for a full-size scan or a large bilevel mask costs far more than the look.
 */
export function pageOperators(
  doc: LoadedDocument,
  pageIndex: number,
  deadline: number,
  outer: AbortSignal,
): Promise<{ fnArray: number[]; argsArray: unknown[]; view: number[] }> {
  return withSession(doc, (pdf, life) =>
    withDeadline(deadline, outer, (stop) =>
      whileEither(life, stop, async (ended) => {
        const page = await untilAborted(ended, pdf.getPage(pageIndex + 1));
        const leave = await scalesOf(doc).enter(page, OPERATORS_SCALE, ended);
        try {
          ended.throwIfAborted();
          const list = await untilAborted(ended, page.getOperatorList({ annotationMode: AnnotationMode.DISABLE }));
          return { fnArray: list.fnArray, argsArray: list.argsArray, view: page.view };
        } finally {
          page.cleanup();
          leave();
        }
      }),
    ),
  );
}

/** A render for recognition may take this long: it is large, and nobody waits to see it. */
const PIXELS_DEADLINE_MS = 30000;

/** Rows read from the canvas at a time: a strip's RGBA copy instead of the whole page's. */
const GREY_STRIP_ROWS = 256;

/**
 * The page drawn height rows tall, in grey, for work on it besides showing
 * (recognition). Never sends the book to its second open: a slow render here
 * says nothing about the book's fonts.
 */
export async function renderGrey(doc: LoadedDocument, pageIndex: number, height: number, signal: AbortSignal): Promise<GreyPage> {
  // A book whose fonts got a render stuck is drawn from its font-less open, background work included.
  const reader = readerOf.get(doc) ?? doc;
  const target = fallbackOf.has(reader) ? await untilAborted(signal, fallbackDocument(reader)) : doc;
  const makeSurface = (width: number, rows: number) => {
    if (typeof OffscreenCanvas !== "undefined") return new OffscreenCanvas(width, rows);
    const canvas = document.createElement("canvas");
    canvas.width = width;
    canvas.height = rows;
    return canvas;
  };
  const surface: Surface = await drawOnce(target, pageIndex, height, makeSurface, PIXELS_DEADLINE_MS, signal);
  try {
    const context = surface.getContext("2d") as CanvasRenderingContext2D | OffscreenCanvasRenderingContext2D;
    const { width, height: rows } = surface;
    const pixels = new Uint8Array(width * rows);
    for (let top = 0; top < rows; top += GREY_STRIP_ROWS) {
      // A strip at a time, with the reader's turns in between: the whole page would hold the thread for a frame or ten.
      if (top > 0) await new Promise((resolve) => setTimeout(resolve, 0));
      signal.throwIfAborted();
      const strip = context.getImageData(0, top, width, Math.min(GREY_STRIP_ROWS, rows - top));
      greyOf(strip.data, strip.width * strip.height, pixels, top * width);
      releaseBytes(strip.data);
    }
    return { pixels, width, height: rows };
  } finally {
    surface.width = 0;
    surface.height = 0;
  }
}

/** The book's outline with pages resolved; empty when it has none or it cannot be read. Never rejects. */
export function readOutline(doc: LoadedDocument): Promise<OutlineEntry[]> {
  return withSession(doc, (pdf) => resolveOutline(pdf)).catch(() => []);
}

/**
 * Runs work on one page of the document's current open, for work besides
 * renders (reading its text); ends at the deadline, when `outer` aborts or
 * when the open is closed, and cleans the page up after.
 */
export function withPage<T>(
  doc: LoadedDocument,
  pageIndex: number,
  deadline: number,
  outer: AbortSignal | null,
  work: (page: PDFPageProxy, ended: AbortSignal) => Promise<T>,
): Promise<T> {
  return withSession(doc, (pdf, life) =>
    withDeadline(deadline, outer, (stop) =>
      whileEither(life, stop, async (ended) => {
        const page = await untilAborted(ended, pdf.getPage(pageIndex + 1));
        try {
          return await work(page, ended);
        } finally {
          page.cleanup();
        }
      }),
    ),
  );
}

/** Each book's background opens by lane, made when first asked for. */
const backgroundOf = new WeakMap<LoadedDocument, Map<number, BackgroundDocument<LoadedDocument>>>();
/** The reader's document of each background open. */
const readerOf = new WeakMap<LoadedDocument, LoadedDocument>();

/**
 * The book opened a second time on a worker of its own, for work besides
 * showing it (find's text, recognition), which then never holds the reader's
 * worker from a turn. Each lane is an open on a worker of its own, for work
 * that can be split (find's text, lane 1 beside lane 0). Opened on first use;
 * the reader's own document when it cannot be opened, or for a document opened
 * elsewhere (a test's own).
 */
export function backgroundDocument(doc: LoadedDocument, lane = 0): Promise<LoadedDocument> {
  return backgroundOfLane(doc, lane)?.get() ?? Promise.resolve(doc);
}

/**
 * Runs work on the book's background open (see backgroundDocument), which
 * stays open until the work is done. An open that has read its budget is then
 * closed, and the next work opens the book again on the same worker.
 */
export function withBackground<T>(doc: LoadedDocument, lane: number, work: (background: LoadedDocument) => Promise<T>): Promise<T> {
  return backgroundOfLane(doc, lane)?.use(work) ?? work(doc);
}

/**
 * Lets the book's background opens go once their work is over, while that work
 * rests, and their workers with them; later work opens them again.
 */
export function restBackground(doc: LoadedDocument): void {
  for (const background of backgroundOf.get(doc)?.values() ?? []) background.rest();
}

function enterBackgroundWorker(lane: number): PdfThread {
  let entry = backgroundThreads[lane];
  if (!entry || entry.thread.worker.destroyed) entry = backgroundThreads[lane] = { thread: startThread(), opens: 0 };
  entry.opens += 1;
  return entry.thread;
}

/**
 * An open on the lane's worker is over. The worker stays for the open that
 * renews it; once the last open was let go for good (the work rests, the
 * book closed) it ends: a worker frees what it decoded only when it
 * collects, which an idle one may never do.
 */
function leaveBackgroundWorker(lane: number, thread: PdfThread, idle: boolean): void {
  const entry = backgroundThreads[lane];
  if (!entry || entry.thread !== thread) return;
  entry.opens -= 1;
  if (entry.opens > 0 || !idle) return;
  backgroundThreads[lane] = null;
  thread.worker.destroy();
}

function backgroundOfLane(doc: LoadedDocument, lane: number): BackgroundDocument<LoadedDocument> | null {
  const opening = openingOf.get(doc);
  // A closed book is never opened again behind it: its work fails as on the book itself.
  if (readerOf.has(doc) || !opening || !isDocumentOpen(doc)) return null;
  let lanes = backgroundOf.get(doc);
  if (!lanes) backgroundOf.set(doc, (lanes = new Map()));
  let background = lanes.get(lane);
  if (!background) {
    const threadOf = new WeakMap<LoadedDocument, PdfThread>();
    background = new BackgroundDocument(
      doc,
      {
        open: async () => {
          const thread = enterBackgroundWorker(lane);
          const options = { ...opening.options, worker: thread.worker };
          try {
            // Renewed as a whole here, not within the open as the reader's is.
            const made = await openWith({ ...opening, options, thread, budget: Number.POSITIVE_INFINITY });
            readerOf.set(made, doc);
            threadOf.set(made, thread);
            return made;
          } catch (error) {
            leaveBackgroundWorker(lane, thread, true);
            throw error;
          }
        },
        close: async (made, idle) => {
          try {
            await closeDocument(made);
          } finally {
            const thread = threadOf.get(made);
            if (thread) leaveBackgroundWorker(lane, thread, idle);
          }
        },
        isOpen: isDocumentOpen,
        bytesRead: (made) => sessionsOf.get(made)?.current.bytesRead() ?? 0,
      },
      BACKGROUND_RENEW_AFTER_BYTES,
    );
    lanes.set(lane, background);
  }
  return background;
}

/** Closes the book's background opens, if it has any; later background work opens them again. */
export async function closeBackground(doc: LoadedDocument): Promise<void> {
  const lanes = backgroundOf.get(doc);
  backgroundOf.delete(doc);
  await Promise.all([...(lanes?.values() ?? [])].map((background) => background.close()));
}

export async function closeDocument(doc: LoadedDocument): Promise<void> {
  const fallback = fallbackOf.get(doc);
  if (fallback) void fallback.then(closeDocument, () => {});
  const background = closeBackground(doc);
  const sessions = sessionsOf.get(doc);
  if (sessions) await sessions.close();
  else await doc.pdf.loadingTask.destroy();
  await background;
}

/** False once the document was closed or lost a range read: it can render nothing more. */
export function isDocumentOpen(doc: LoadedDocument): boolean {
  const sessions = sessionsOf.get(doc);
  return sessions ? !sessions.current.life.signal.aborted : true;
}

/** The page's cache of the last three opened documents. */
export function createDocumentCache(): DocumentCache<LoadedDocument, PasswordPrompt> {
  return new DocumentCache<LoadedDocument, PasswordPrompt>(
    { open: openDocument, close: closeDocument, isOpen: isDocumentOpen, keyOf: pathKey },
    DOCUMENT_CACHE_SIZE,
  );
}
