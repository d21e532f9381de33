// Every book's cover state for the life of the page. Lookups of stored covers
// run side by side; a book without one is rendered, two renders at a time, and
// the picture is stored for the next start. The books on screen are rendered
// first, so scrolling past a thousand books does not queue the view behind them,
// and no render starts while the shelf moves: a render holds the page thread
// for up to a few hundred milliseconds at a time, which would stall the scroll.
// Changes are told in groups (see PUBLISH_GAP_MS), each group in one frame.
import { closeDocument, openDocument, type LoadedDocument } from "../pdf/pdf";
import { isPasswordError } from "../pdf/password";
import { coverLoad, coverSave, fileInfo, type FileFacts } from "../shared/commands";
import { pathKey } from "../shared/book-paths";
import { coverKey } from "../shared/cover-key";
import { coverJpeg, jpegUrl } from "./cover-picture";
import { FAILED, LOADING, LOCKED, MISSING, type CoverStatus } from "./cover-status";
import type { Book } from "../shared/library-document";
import type { LibraryStore } from "../shared/library-store";

export { LOADING, type CoverStatus } from "./cover-status";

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
  // Glyphs as paths: a book's fonts added to the page and taken away again
  // restyle the whole shelf twice a cover, and the cover looks the same.
  openDocument: (path) => openDocument(path, undefined, { glyphsAsPaths: true }),
  coverJpeg: (document) => coverJpeg(document as LoadedDocument),
  closeDocument: (document) => closeDocument(document as LoadedDocument),
  jpegUrl,
  revokeUrl: (url) => URL.revokeObjectURL(url),
};

export type CoverStore = Pick<LibraryStore, "find" | "updateEach">;

/**
 * Renders in flight at once: one cover's drawing on the page thread overlaps
 * the next one's parsing and decoding in PDF.js's worker. More would only
 * queue on the same two threads.
 */
export const RENDERS_AT_ONCE = 2;
/** How long the shelf must rest before a render starts. */
export const STILL_MS = 150;
/**
 * Changes are shown together, at most this often while renders run:
 * without a GPU every frame that shows one redraws the whole window (65-90 ms
 * of software rasterising), which took as much processor as the renders.
 */
export const PUBLISH_GAP_MS = 400;
/**
 * Changes of books out of view wait for a change in view, the end of the
 * renders, their book coming into view, or at most this long: each group
 * costs a whole frame of software compositing, and one that shows nothing
 * new costs as much as one that does. The bound keeps the page facts of a
 * book never scrolled to from waiting long for the store.
 */
export const UNSEEN_GAP_MS = 3000;
/** The first change waits this long for others that come with it, such as stored covers looked up side by side. */
const GATHER_MS = 60;
/** Moves closer together than this are one gesture. */
const GESTURE_GAP_MS = 1000;
const SAME_FRAME_MS = 8;

interface PendingRender {
  path: string;
  key: string;
  done: () => void;
}

export class CoverCache {
  readonly #store: CoverStore;
  readonly #onCoverChange: (path: string) => void;
  readonly #sources: CoverSources;
  readonly #entries = new Map<string, CoverStatus>();
  /** Renders not started yet, by path key, oldest first. */
  readonly #pending = new Map<string, PendingRender>();
  /** Path keys of the books on screen, in display order. */
  #wanted: string[] = [];
  /** The same, for lookups. */
  #inView = new Set<string>();
  #movedAt = -Infinity;
  #restMs: number;
  /** Render loops running (see RENDERS_AT_ONCE). */
  #rendering = 0;
  readonly #stillMs: number;
  readonly #publishGapMs: number;
  /** Paths whose change is not told yet, and the page facts renders found, told with them. */
  readonly #unpublished = new Set<string>();
  readonly #facts = new Map<string, Pick<Book, "pageCount" | "pageAspect">>();
  #publishTimer: ReturnType<typeof setTimeout> | undefined;
  /** When the pending group is due. */
  #publishAt = Infinity;
  #publishedAt = -Infinity;

  constructor(
    store: CoverStore,
    onCoverChange: (path: string) => void,
    sources: CoverSources = pageSources,
    /** 0 lets renders start at once (tests). */
    stillMs = STILL_MS,
    /** 0 tells every change at once (tests). */
    publishGapMs = PUBLISH_GAP_MS,
  ) {
    this.#store = store;
    this.#onCoverChange = onCoverChange;
    this.#sources = sources;
    this.#stillMs = stillMs;
    this.#restMs = stillMs;
    this.#publishGapMs = publishGapMs;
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

  /** The books on screen now, in display order: their renders go first. */
  want(paths: readonly string[]): void {
    this.#wanted = paths.map(pathKey);
    this.#inView = new Set(this.#wanted);
    this.moved();
    // A change that waited out of view is due now that its book shows.
    if ([...this.#unpublished].some((path) => this.#inView.has(pathKey(path)))) this.#schedulePublish(GATHER_MS);
  }

  /**
   * The shelf scrolled or changed size. On a machine that paints slowly the
   * frames of one scroll come further apart than the usual rest, so the rest
   * grows with the gap between the moves of a gesture.
   */
  moved(): void {
    const now = performance.now();
    const gap = now - this.#movedAt;
    this.#movedAt = now;
    // The view's move and its new books in view come in the same frame.
    if (gap < SAME_FRAME_MS) return;
    const grows = this.#stillMs > 0 && gap < GESTURE_GAP_MS;
    this.#restMs = grows ? Math.max(this.#stillMs, gap * 2.5) : this.#stillMs;
  }

  /** A lookup under way is not stopped: its result lands later all the same. */
  forget(path: string): void {
    const key = pathKey(path);
    const entry = this.#entries.get(key);
    if (entry === undefined) return;
    if (entry.status === "ready") this.#sources.revokeUrl(entry.url);
    this.#entries.delete(key);
  }

  /**
   * Draws and stores the cover of a protected book from the reader's open of
   * it, the one open that has its password. The document stays open.
   */
  async drawFromOpen(path: string, document: CoverDocument): Promise<void> {
    if (this.peek(path)?.status === "ready") return;
    try {
      const key = coverKey(path, await this.#sources.fileInfo(path));
      const jpeg = await this.#sources.coverJpeg(document);
      this.#setStatus(path, { status: "ready", url: this.#sources.jpegUrl(jpeg) });
      await this.#sources.coverSave(key, jpeg);
    } catch (error) {
      console.warn("표지를 그리지 못했습니다", path, error);
    }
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
    await new Promise<void>((done) => {
      const slot = pathKey(path);
      // A book forgotten and asked for again: one render serves both lookups.
      this.#pending.get(slot)?.done();
      this.#pending.set(slot, { path, key, done });
      while (this.#rendering < RENDERS_AT_ONCE) void this.#drainRenders();
    });
  }

  #nextRender(): PendingRender | undefined {
    for (const wanted of this.#wanted) {
      const job = this.#pending.get(wanted);
      if (job !== undefined) return job;
    }
    return this.#pending.values().next().value;
  }

  /** One render loop: takes the next job until none is left. */
  async #drainRenders(): Promise<void> {
    this.#rendering += 1;
    try {
      for (;;) {
        await this.#untilStill();
        const job = this.#nextRender();
        if (job === undefined) break;
        this.#pending.delete(pathKey(job.path));
        await this.#renderCover(job.path, job.key);
        job.done();
      }
    } finally {
      this.#rendering -= 1;
      // The last render is over: nothing is left to wait for.
      if (this.#rendering === 0 && this.#unpublished.size > 0) this.#schedulePublish(GATHER_MS);
    }
  }

  async #untilStill(): Promise<void> {
    for (;;) {
      const wait = this.#movedAt + this.#restMs - performance.now();
      if (!(wait > 0)) return;
      await new Promise((resolve) => setTimeout(resolve, wait));
    }
  }

  /** Never rejects, so the renders always move on. */
  async #renderCover(path: string, key: string): Promise<void> {
    const sources = this.#sources;
    let document: CoverDocument | undefined;
    try {
      document = await sources.openDocument(path);
      const jpeg = await sources.coverJpeg(document);
      const book = this.#store.find(path);
      if (book !== undefined && (book.pageCount === null || book.pageAspect === null)) {
        this.#facts.set(pathKey(path), { pageCount: document.pageCount, pageAspect: document.pageAspect });
      }
      this.#setStatus(path, { status: "ready", url: sources.jpegUrl(jpeg) });
      try {
        await sources.coverSave(key, jpeg);
      } catch (error) {
        console.warn("표지를 저장하지 못했습니다", error);
      }
    } catch (error) {
      if (isPasswordError(error)) {
        this.#setStatus(path, LOCKED);
      } else {
        console.warn("표지를 그리지 못했습니다", path, error);
        this.#setStatus(path, FAILED);
      }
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
    this.#unpublished.add(path);
    if (this.#publishGapMs <= 0) {
      this.#publish();
      return;
    }
    // Stored covers come quickly and cost no render: only a render's pace is slowed to the gap.
    if (this.#rendering === 0) this.#schedulePublish(GATHER_MS);
    else this.#schedulePublish(this.#inView.has(pathKey(path)) ? this.#publishGapMs : UNSEEN_GAP_MS);
  }

  /** Tells the gathered changes `gap` after the last group at the earliest, unless a group is due sooner. */
  #schedulePublish(gap: number): void {
    const now = performance.now();
    const at = Math.max(now + GATHER_MS, this.#publishedAt + gap);
    if (this.#publishTimer !== undefined) {
      if (at >= this.#publishAt) return;
      clearTimeout(this.#publishTimer);
    }
    this.#publishAt = at;
    this.#publishTimer = setTimeout(() => this.#publish(), at - now);
  }

  /** Tells the changes gathered so far in one go, so that they share a frame: page facts first, then covers. */
  #publish(): void {
    if (this.#publishTimer !== undefined) clearTimeout(this.#publishTimer);
    this.#publishTimer = undefined;
    this.#publishAt = Infinity;
    this.#publishedAt = performance.now();
    const paths = [...this.#unpublished];
    this.#unpublished.clear();
    const facts = paths.flatMap((path) => {
      const found = this.#facts.get(pathKey(path));
      this.#facts.delete(pathKey(path));
      return found === undefined ? [] : [[path, found] as const];
    });
    if (facts.length > 0) this.#store.updateEach(facts);
    for (const path of paths) this.#onCoverChange(path);
  }
}
