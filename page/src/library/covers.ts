// Every book's cover state for the life of the page. Lookups of stored covers
// run side by side; a book without one is rendered, one render at a time, and
// the picture is stored for the next start.
import { closeDocument, openDocument, type LoadedDocument } from "../reader/pdf";
import { coverLoad, coverSave, fileInfo, type FileFacts } from "../shared/commands";
import { pathKey } from "./bookPaths";
import { coverKey } from "./coverKey";
import { coverJpeg, jpegUrl } from "./coverPicture";
import { FAILED, LOADING, MISSING, type CoverStatus } from "./coverStatus";
import type { Book } from "./document";
import type { LibraryStore } from "./store";

export { LOADING, type CoverStatus } from "./coverStatus";

/** What a render needs of an open document. */
export type CoverDocument = Pick<LoadedDocument, "pageCount" | "pageAspect">;

/** The host and the renderer, given separately in tests. */
export interface CoverSources {
  fileInfo(path: string): Promise<FileFacts>;
  coverLoad(key: string): Promise<Uint8Array>;
  coverSave(key: string, jpeg: Uint8Array): Promise<unknown>;
  openDocument(path: string): Promise<CoverDocument>;
  coverJpeg(document: CoverDocument): Promise<Uint8Array>;
  closeDocument(document: CoverDocument): Promise<void>;
  jpegUrl(bytes: Uint8Array): string;
  revokeUrl(url: string): void;
}

// The documents handed back are the ones openDocument made.
const pageSources: CoverSources = {
  fileInfo,
  coverLoad,
  coverSave,
  openDocument,
  coverJpeg: (document) => coverJpeg(document as LoadedDocument),
  closeDocument: (document) => closeDocument(document as LoadedDocument),
  jpegUrl,
  revokeUrl: (url) => URL.revokeObjectURL(url),
};

export type CoverStore = Pick<LibraryStore, "find" | "update">;

export class CoverCache {
  readonly #store: CoverStore;
  readonly #onCoverChange: (path: string) => void;
  readonly #sources: CoverSources;
  readonly #entries = new Map<string, CoverStatus>();
  #renderQueue: Promise<void> = Promise.resolve();

  constructor(store: CoverStore, onCoverChange: (path: string) => void, sources: CoverSources = pageSources) {
    this.#store = store;
    this.#onCoverChange = onCoverChange;
    this.#sources = sources;
  }

  /** Never waits: the first request for a book starts its lookup. */
  get(book: Pick<Book, "path">): CoverStatus {
    const key = pathKey(book.path);
    const known = this.#entries.get(key);
    if (known !== undefined) return known;
    this.#entries.set(key, LOADING);
    void this.#resolveCover(book.path);
    return LOADING;
  }

  /** The status if a lookup was ever started, without starting one. */
  peek(path: string): CoverStatus | undefined {
    return this.#entries.get(pathKey(path));
  }

  /** A lookup under way is not stopped: its result lands later all the same. */
  forget(path: string): void {
    const key = pathKey(path);
    const entry = this.#entries.get(key);
    if (entry === undefined) return;
    if (entry.status === "ready") this.#sources.revokeUrl(entry.url);
    this.#entries.delete(key);
  }

  async #resolveCover(path: string): Promise<void> {
    let key: string;
    try {
      key = coverKey(path, await this.#sources.fileInfo(path));
    } catch {
      this.#setStatus(path, MISSING);
      return;
    }
    let stored: Uint8Array | undefined;
    try {
      stored = await this.#sources.coverLoad(key);
    } catch {
      // Counts as none stored: the cover is drawn again.
    }
    if (stored !== undefined && stored.byteLength > 0) {
      this.#setStatus(path, { status: "ready", url: this.#sources.jpegUrl(stored) });
      return;
    }
    const render = this.#renderQueue.then(() => this.#renderCover(path, key));
    this.#renderQueue = render;
    await render;
  }

  /** Never rejects, so the queue always moves on. */
  async #renderCover(path: string, key: string): Promise<void> {
    const sources = this.#sources;
    let document: CoverDocument | undefined;
    try {
      document = await sources.openDocument(path);
      const jpeg = await sources.coverJpeg(document);
      this.#setStatus(path, { status: "ready", url: sources.jpegUrl(jpeg) });
      const book = this.#store.find(path);
      if (book !== undefined && (book.pageCount === null || book.pageAspect === null)) {
        this.#store.update(path, { pageCount: document.pageCount, pageAspect: document.pageAspect });
      }
      try {
        await sources.coverSave(key, jpeg);
      } catch (error) {
        console.warn("표지를 저장하지 못했습니다", error);
      }
    } catch (error) {
      console.warn("표지를 그리지 못했습니다", path, error);
      this.#setStatus(path, FAILED);
    } finally {
      if (document !== undefined) {
        try {
          await sources.closeDocument(document);
        } catch {
          // A document that fails to close holds nothing we could free.
        }
      }
    }
  }

  #setStatus(path: string, status: CoverStatus): void {
    const key = pathKey(path);
    const replaced = this.#entries.get(key);
    this.#entries.set(key, status);
    // A lookup that overlapped a forget replaces a picture nobody shows any more.
    if (replaced?.status === "ready" && replaced !== status) this.#sources.revokeUrl(replaced.url);
    this.#onCoverChange(path);
  }
}
