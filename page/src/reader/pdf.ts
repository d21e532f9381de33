// PDF.js set-up, opening documents through the host, rendering pages, closing.
import { GlobalWorkerOptions, getDocument, type PDFDocumentLoadingTask, type PDFDocumentProxy } from "pdfjs-dist";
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
import { untilAborted } from "./pdf-lifetime";
import type { LoadedDocument } from "./pdf-types";
import { RangeTransport } from "./range-transport";

export type { LoadedDocument } from "./pdf-types";

GlobalWorkerOptions.workerSrc = workerUrl;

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
  const { size } = await fileInfo(path);
  const options = documentOptions(location.href);
  const life = new AbortController();
  let task: PDFDocumentLoadingTask;
  if (size <= WHOLE_FILE_LIMIT) {
    const data = await readRange(path, 0, size);
    task = getDocument({ ...options, data });
  } else {
    const initial = await readRange(path, 0, INITIAL_RANGE);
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

export async function renderPage(doc: LoadedDocument, pageIndex: number, height: number): Promise<HTMLCanvasElement> {
  const life = lifetimeOf(doc.pdf);
  const page = await untilAborted(life, doc.pdf.getPage(pageIndex + 1));
  try {
    const base = page.getViewport({ scale: 1 });
    const viewport = page.getViewport({ scale: height / base.height });
    const size = canvasSize(viewport.width, viewport.height);
    const canvas = document.createElement("canvas");
    canvas.width = size.width;
    canvas.height = size.height;
    const task = page.render({ canvas, viewport });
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

export async function renderBitmap(doc: LoadedDocument, pageIndex: number, height: number): Promise<ImageBitmap> {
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
