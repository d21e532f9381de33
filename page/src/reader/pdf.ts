// PDF.js set-up, opening documents through the host, rendering pages, closing.
import { GlobalWorkerOptions, PDFWorker, getDocument, type PDFDocumentLoadingTask, type PDFDocumentProxy } from "pdfjs-dist";
import workerUrl from "./pdf-worker?worker&url";
import { pathKey } from "../library/bookPaths";
import { fileInfo, readRange } from "../shared/commands";
import { DocumentCache } from "./document-cache";
import {
  DOCUMENT_CACHE_SIZE,
  INITIAL_RANGE,
  WHOLE_FILE_LIMIT,
  canvasSize,
  documentOptions,
  rangedOptions,
} from "./pdf-options";
import { anchorPdf } from "./pdf-anchor";
import { untilAborted } from "./pdf-lifetime";
import type { LoadedDocument } from "./pdf-types";
import { RangeTransport } from "./range-transport";

export type { LoadedDocument } from "./pdf-types";

GlobalWorkerOptions.workerSrc = workerUrl;

/**
 * One PDF.js worker serves every document. Its code (over a megabyte) is
 * loaded once, while the first open asks the host for the file, instead of
 * on every open.
 */
let worker: PDFWorker | null = null;
/** Settles once the worker's anchor document is open (see pdf-anchor.ts); it is never closed. */
let anchored: Promise<unknown> = Promise.resolve();

function sharedWorker(): PDFWorker {
  if (!worker || worker.destroyed) {
    worker = new PDFWorker();
    // With the same options as every book: the decoders are fetched through it.
    const anchor = getDocument({ ...documentOptions(location.href), data: anchorPdf(), worker });
    anchored = anchor.promise.catch(() => {});
  }
  return worker;
}

/** Each open document's lifetime; aborted when it is closed or loses a range. */
const lifetimes = new WeakMap<PDFDocumentProxy, AbortController>();

function lifetimeOf(pdf: PDFDocumentProxy): AbortSignal {
  return lifetimes.get(pdf)?.signal ?? new AbortController().signal;
}

function endDocument(life: AbortController, task: PDFDocumentLoadingTask, reason: unknown): void {
  if (life.signal.aborted) return;
  life.abort(reason);
  task.destroy().catch(() => {});
}

export async function openDocument(path: string): Promise<LoadedDocument> {
  const options = { ...documentOptions(location.href), worker: sharedWorker() };
  const { size } = await fileInfo(path);
  const life = new AbortController();
  let task: PDFDocumentLoadingTask;
  // The anchor, asked for first, is open before any book: no book is ever older on the worker.
  if (size <= WHOLE_FILE_LIMIT) {
    const data = await readRange(path, 0, size);
    await anchored;
    task = getDocument({ ...options, data });
  } else {
    const initial = await readRange(path, 0, INITIAL_RANGE);
    await anchored;
    const transport = new RangeTransport(path, size, initial, (error) => endDocument(life, task, error));
    task = getDocument({ ...options, ...rangedOptions, range: transport });
  }

  try {
    const pdf = await untilAborted(life.signal, task.promise);
    lifetimes.set(pdf, life);
    const page = await untilAborted(life.signal, pdf.getPage(1));
    let pageAspect: number;
    try {
      const viewport = page.getViewport({ scale: 1 });
      pageAspect = viewport.width / viewport.height;
    } finally {
      page.cleanup();
    }
    return { path, pdf, pageCount: pdf.numPages, pageAspect, isLandscape: pageAspect > 1 };
  } catch (error) {
    // A half-open document would keep its worker busy for nothing.
    endDocument(life, task, error);
    throw error;
  }
}

type Surface = HTMLCanvasElement | OffscreenCanvas;

/** Renders a page into a surface made at the page's size in device pixels. */
async function drawPage<S extends Surface>(
  doc: LoadedDocument,
  pageIndex: number,
  height: number,
  makeSurface: (width: number, height: number) => S,
): Promise<S> {
  const life = lifetimeOf(doc.pdf);
  const page = await untilAborted(life, doc.pdf.getPage(pageIndex + 1));
  try {
    const base = page.getViewport({ scale: 1 });
    const viewport = page.getViewport({ scale: height / base.height });
    const size = canvasSize(viewport.width, viewport.height);
    const canvas = makeSurface(size.width, size.height);
    const task = page.render({ canvas: canvas as HTMLCanvasElement, viewport });
    try {
      await untilAborted(life, task.promise);
    } catch (error) {
      task.cancel();
      throw error;
    }
    return canvas;
  } finally {
    page.cleanup();
  }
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

export async function closeDocument(doc: LoadedDocument): Promise<void> {
  lifetimes.get(doc.pdf)?.abort(new Error("문서가 닫혔습니다"));
  await doc.pdf.loadingTask.destroy();
}

/** False once the document was closed or lost a range read: it can render nothing more. */
export function isDocumentOpen(doc: LoadedDocument): boolean {
  return !lifetimeOf(doc.pdf).aborted;
}

/** The page's cache of the last three opened documents. */
export function createDocumentCache(): DocumentCache<LoadedDocument> {
  return new DocumentCache<LoadedDocument>(
    { open: openDocument, close: closeDocument, isOpen: isDocumentOpen, keyOf: pathKey },
    DOCUMENT_CACHE_SIZE,
  );
}
