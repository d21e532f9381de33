// Fixed numbers and options of every PDF open, kept free of PDF.js itself so
// they can be checked without loading the library.
import type { DocumentInitParameters } from "pdfjs-dist/types/src/display/api";

/** Files up to this size are read with one host call. */
export const WHOLE_FILE_LIMIT = 8388608;
/** Bytes read up front for a larger file: header and first objects. */
export const INITIAL_RANGE = 1048576;
/** Unit of the reads PDF.js asks for afterwards. */
export const RANGE_CHUNK = 524288;
/**
 * Bytes an open of a large file may read before it is replaced by a fresh
 * one: PDF.js keeps all it has read until the document closes. About 33 pages
 * of a large scan; a replacement costs one open in the background.
 */
export const RENEW_AFTER_BYTES = 67108864;
/**
 * The same for a book's background open (find, recognition): about eight
 * pages of a large scan, so that it never holds much of one beside the
 * reader's open.
 */
export const BACKGROUND_RENEW_AFTER_BYTES = 16777216;
/** Time a page render may take before it counts as stuck; the slowest real pages take about a second. */
export const RENDER_DEADLINE_MS = 5000;
/** Time for the second try of a stuck page, the open it may need included. */
export const FALLBACK_DEADLINE_MS = 4000;
/** Documents kept open by the document cache. */
export const DOCUMENT_CACHE_SIZE = 3;

/**
 * PDF.js 6 compiles no code and has dropped isEvalSupported; it is still set so
 * that no version of the library tries eval under our security policy.
 */
export type DocumentOptions = DocumentInitParameters & { isEvalSupported: false };

/** Options shared by every open; resources come from our own origin. */
export function documentOptions(pageAddress: string): DocumentOptions {
  const base = new URL("/pdfjs/", pageAddress).href;
  return {
    cMapUrl: `${base}cmaps/`,
    cMapPacked: true,
    standardFontDataUrl: `${base}standard_fonts/`,
    wasmUrl: `${base}wasm/`,
    iccUrl: `${base}iccs/`,
    // Resources are fetched on the page thread and handed to the worker.
    useWorkerFetch: false,
    isEvalSupported: false,
    enableXfa: false,
  };
}

/** Extra options of a file read in ranges: only what is drawn is read. */
export const rangedOptions = {
  rangeChunkSize: RANGE_CHUNK,
  disableAutoFetch: true,
  disableStream: true,
} as const;

export interface CanvasSize {
  width: number;
  height: number;
}

/** Canvas pixels for a scaled viewport: floored, never below 1×1. */
export function canvasSize(viewportWidth: number, viewportHeight: number): CanvasSize {
  return {
    width: Math.max(1, Math.floor(viewportWidth)),
    height: Math.max(1, Math.floor(viewportHeight)),
  };
}
