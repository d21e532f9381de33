// A book that reopens at once: once a spread has rested on screen for a
// moment, a picture of the sheet is kept with the host, one per book under
// the book's version key; when the book opens again at that spread and in
// that layout, the picture is on the canvases before PDF.js has the file
// open, and the pages' own renders replace it where it stands.
import { coverKey } from "../shared/cover-key";
import { fileInfo, spreadPictureLoad, spreadPictureSave, type FileFacts } from "../shared/commands";
import type { Book } from "../shared/library-document";
import type { LoadedDocument } from "../pdf/types";
import { drawBitmap, drawKeptColumns, type SpreadCanvases } from "./canvas";
import type { ReaderControl } from "./reader-control";
import type { ReaderState } from "./reader-state";
import { expectedSpread, pageRect, pictureColumns, tagOf, type ExpectedSpread } from "./reopen-picture";
import type { SheetLayout } from "./sheet-layout";
import { pagesPerSpread } from "./spread";

/** How long a spread rests, after its renders, before its picture is kept. */
export const REST_MS = 1000;
export const JPEG_QUALITY = 0.8;

/** The host, the decoder and the encoder; tests give their own. */
export interface KeptPictureSources {
  fileInfo(path: string): Promise<FileFacts>;
  load(key: string, tag: string): Promise<Uint8Array>;
  save(key: string, tag: string, jpeg: Uint8Array): Promise<unknown>;
  decode(jpeg: Uint8Array): Promise<ImageBitmap>;
  /** A JPEG of a width × height picture that `draw` paints. */
  encode(width: number, height: number, draw: (context: OffscreenCanvasRenderingContext2D) => void): Promise<Uint8Array>;
}

async function encodeJpeg(width: number, height: number, draw: (context: OffscreenCanvasRenderingContext2D) => void) {
  const canvas = new OffscreenCanvas(width, height);
  // Drawn from processor bitmaps and read back to encode: the GPU would only add an upload and a read-back.
  const context = canvas.getContext("2d", { alpha: false, willReadFrequently: true });
  if (!context) throw new Error("no 2D context");
  draw(context);
  const blob = await canvas.convertToBlob({ type: "image/jpeg", quality: JPEG_QUALITY });
  return new Uint8Array(await blob.arrayBuffer());
}

const pageSources: KeptPictureSources = {
  fileInfo,
  load: spreadPictureLoad,
  save: spreadPictureSave,
  decode: (jpeg) => createImageBitmap(new Blob([jpeg as Uint8Array<ArrayBuffer>], { type: "image/jpeg" })),
  encode: encodeJpeg,
};

/** A kept picture, decoded, and the spread it shows. */
export interface KeptPicture extends ExpectedSpread {
  bitmap: ImageBitmap;
}

export interface KeptPictureParts {
  state: ReaderState;
  canvases: SpreadCanvases;
  sheet: Pick<SheetLayout, "fitShape">;
  /** Resolves once no render is queued or running. */
  settled: () => Promise<void>;
  /** The colour behind the sheet, painted where a page leaves its half empty. */
  backdrop: () => string;
  /** A book behind a password keeps no picture. */
  isProtected: (doc: LoadedDocument) => boolean;
  /** Pages drawn in night colours: their picture is kept apart from the day's. */
  isNight?: () => boolean;
  sources?: KeptPictureSources;
  restMs?: number;
}

export class ReopenKeeper implements ReaderControl {
  readonly #parts: KeptPictureParts;
  readonly #sources: KeptPictureSources;
  readonly #restMs: number;
  /** The book being read and its version's key, read when it was opened. */
  #book: { path: string; key: string } | null = null;
  /** What was last kept, so a spread that rests again is not kept twice. */
  #kept: { key: string; tag: string } | null = null;
  /** Changes at every open, move and close: a rest that sees another has ended. */
  #moves = 0;
  /** Changes at every prepare and close: a late answer for an older open is dropped. */
  #opens = 0;

  constructor(parts: KeptPictureParts) {
    this.#parts = parts;
    this.#sources = parts.sources ?? pageSources;
    this.#restMs = parts.restMs ?? REST_MS;
  }

  /**
   * Reads the version of the book about to open (unless its facts were just
   * read) and, when its record says where it will open, its kept picture of
   * that spread, decoded; null for none. Never rejects: a picture that
   * cannot be had is no picture.
   */
  prepare(path: string, book: Book | undefined, facts?: FileFacts): Promise<KeptPicture | null> {
    const opens = ++this.#opens;
    this.#book = null;
    // A trimmed book's pages are placed by boxes its record does not hold.
    const spread = book?.isTrimmed === true ? null : expectedSpread(book);
    const expected = spread && { ...spread, tag: this.#inColours(spread.tag) };
    const fetched = (async () => {
      const key = coverKey(path, facts ?? (await this.#sources.fileInfo(path)));
      if (opens !== this.#opens) return null;
      this.#book = { path, key };
      if (!expected) return null;
      const jpeg = await this.#sources.load(key, expected.tag);
      return jpeg.length > 0 ? { expected, jpeg } : null;
    })().catch(() => null);
    return fetched
      .then(async (found) => (found ? { ...found.expected, bitmap: await this.#sources.decode(found.jpeg) } : null))
      .catch(() => null);
  }

  /** Draws a prepared picture where the book's sheet will be; the picture is closed. */
  show(picture: KeptPicture): void {
    const { canvases, sheet } = this.#parts;
    sheet.fitShape(picture.sheetAspect, picture.perSpread === 1);
    const columns = pictureColumns(picture.bitmap.width, picture);
    for (const side of ["left", "right"] as const) {
      const canvas = canvases[side];
      const share = columns[side];
      if (share) drawKeptColumns(canvas, picture.bitmap, share[0], share[1], picture.tag);
      else drawBitmap(canvas, null);
    }
    picture.bitmap.close();
  }

  opening(): void {
    this.#moves += 1;
  }

  failed(): void {
    this.#moves += 1;
    this.#dropPicture(null);
  }

  closed(): void {
    this.#moves += 1;
    this.#opens += 1;
    this.#book = null;
  }

  /** A picture of another spread or layout goes at once; the spread in view is kept once it rests. */
  moved(): void {
    const { state } = this.#parts;
    this.#dropPicture(this.#inColours(tagOf(state.geometry, state.spread)));
    const moves = ++this.#moves;
    void this.#keepAfterRest(moves);
  }

  /** The tag of a spread in the colours pages are drawn in now. */
  #inColours(tag: string): string {
    return this.#parts.isNight?.() === true ? `${tag},night` : tag;
  }

  #dropPicture(keep: string | null): void {
    const { canvases } = this.#parts;
    for (const canvas of [canvases.left, canvases.right]) {
      const tag = canvas.dataset.reopenPicture;
      if (tag !== undefined && tag !== keep) drawBitmap(canvas, null);
    }
  }

  async #keepAfterRest(moves: number): Promise<void> {
    await this.#parts.settled();
    if (moves !== this.#moves) return;
    await new Promise((resolve) => setTimeout(resolve, this.#restMs));
    if (moves !== this.#moves) return;
    try {
      await this.#keep(moves);
    } catch {
      // Only the next open's head start is lost.
    }
  }

  async #keep(moves: number): Promise<void> {
    const { state, canvases } = this.#parts;
    const doc = state.document;
    const book = this.#book;
    if (!doc || !book || book.path !== doc.path || state.animating || this.#parts.isProtected(doc)) return;
    if (state.layout.isTrimmed) return;
    const tag = this.#inColours(tagOf(state.geometry, state.spread));
    if (this.#kept?.key === book.key && this.#kept.tag === tag) return;
    const pages = state.pagesNow();
    const perSpread = pagesPerSpread(state.geometry);
    // Only the spread's own pages, whole: never a failed page, a kept picture or a page still on its way.
    const sides = [
      { side: "left" as const, canvas: canvases.left, page: pages.left },
      { side: "right" as const, canvas: canvases.right, page: pages.right },
    ];
    for (const { canvas, page } of sides) {
      const shows = page < 0 ? undefined : String(page + 1);
      if (canvas.dataset.pageNumber !== shows || canvas.dataset.pageFailed !== undefined) return;
    }
    const box = state.sheetBox;
    const width = Math.round(box.width * devicePixelRatio);
    const height = Math.round(box.height * devicePixelRatio);
    if (width <= 0 || height <= 0) return;
    const backdrop = this.#parts.backdrop();
    const jpeg = await this.#sources.encode(width, height, (context) => {
      context.fillStyle = backdrop;
      context.fillRect(0, 0, width, height);
      for (const { side, canvas, page } of sides) {
        if (page < 0 || canvas.width === 0) continue;
        const rect = pageRect({ width, height }, perSpread, side, canvas);
        context.drawImage(canvas, rect.x, rect.y, rect.width, rect.height);
      }
    });
    if (moves !== this.#moves) return;
    await this.#sources.save(book.key, tag, jpeg);
    this.#kept = { key: book.key, tag };
  }
}

/** The first colour behind an element that is not see-through. */
export function backdropOf(element: Element): string {
  for (let at: Element | null = element; at; at = at.parentElement) {
    const colour = getComputedStyle(at).backgroundColor;
    if (colour && colour !== "transparent" && !/^rgba\(.*,\s*0\)$/.test(colour)) return colour;
  }
  return "#ffffff";
}
