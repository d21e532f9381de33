// Shapes shared by the loading code, the caches and their tests; type-only, so
// importing them never loads PDF.js.
import type { PDFDocumentProxy } from "pdfjs-dist";

/** An open PDF and the facts of its first page. */
export interface LoadedDocument {
  /** The path exactly as passed to the open. */
  path: string;
  pdf: PDFDocumentProxy;
  pageCount: number;
  /** Width over height of page 1 at scale 1, its own rotation applied. */
  pageAspect: number;
  isLandscape: boolean;
}

/** Renders page pageIndex (0-based) so that it is height device pixels tall. */
export type RenderBitmap = (doc: LoadedDocument, pageIndex: number, height: number) => Promise<ImageBitmap>;
