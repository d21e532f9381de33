// Rendered pages of the open book, at most `capacity` of them, rendered one at
// a time and dropped farthest-from-the-reader first.
import type { LoadedDocument, RenderBitmap } from "../pdf/types";

export type Picture = ImageBitmap | null;

/** The 0-based page each rendered picture shows, so a canvas can say which page it holds. */
const pageOfPicture = new WeakMap<ImageBitmap, number>();
/** Pictures standing in for pages that failed to render. */
const failurePictures = new WeakSet<ImageBitmap>();

export function pageShownBy(picture: Picture): number | undefined {
  return picture ? pageOfPicture.get(picture) : undefined;
}

export function isFailurePicture(picture: Picture): boolean {
  return picture !== null && failurePictures.has(picture);
}

/** Draws the stand-in of a failed page at the given size; null for none. */
export type DrawFailure = (width: number, height: number) => Picture;

/** Shared by every request that can have no picture. */
const NOTHING: Promise<Picture> = Promise.resolve(null);

function closeWhenSettled(picture: Promise<Picture>): void {
  void picture.then((bitmap) => bitmap?.close());
}

/**
 * The page to drop: the greatest distance from focus, the earliest inserted
 * among equals, never a protected page; undefined when none may go.
 */
export function pickEviction(pages: Iterable<number>, focus: number, isProtected: (page: number) => boolean = () => false): number | undefined {
  let picked: number | undefined;
  let farthest = -1;
  for (const page of pages) {
    if (isProtected(page)) continue;
    const distance = Math.abs(page - focus);
    if (distance > farthest) {
      farthest = distance;
      picked = page;
    }
  }
  return picked;
}

export class PageBitmapCache {
  readonly #capacity: number;
  readonly #render: RenderBitmap;
  /** Insertion order breaks distance ties. */
  readonly #entries = new Map<number, Promise<Picture>>();
  #document: LoadedDocument | null = null;
  #height = 0;
  #generation = 0;
  #focus = 0;
  /** Pages the reader shows or is about to show: never dropped while wanted. */
  #wanted: readonly number[] = [];
  /** Pages whose current entry failed to render. */
  readonly #failed = new Set<number>();
  /** Tail of the one render queue; its jobs never reject. */
  #chain: Promise<unknown> = Promise.resolve();

  readonly #drawFailure: DrawFailure;

  constructor(capacity: number, render: RenderBitmap, drawFailure: DrawFailure = () => null) {
    this.#capacity = capacity;
    this.#render = render;
    this.#drawFailure = drawFailure;
  }

  setBook(doc: LoadedDocument | null, height: number): void {
    for (const picture of this.#entries.values()) closeWhenSettled(picture);
    this.#entries.clear();
    this.#document = doc;
    this.#height = height;
    this.#generation += 1;
    this.#focus = 0;
    this.#wanted = [];
    this.#failed.clear();
  }

  setFocus(page: number): void {
    this.#focus = page;
    this.#evict();
  }

  /**
   * The pages on screen, before they are asked for: the focus moves to them
   * first, so a long jump with a full cache drops old pages, never these.
   */
  want(pages: readonly number[]): void {
    this.#wanted = [...pages];
    const first = Math.min(...pages);
    if (Number.isFinite(first)) this.#focus = first;
    this.#evict();
  }

  /** True when the page's picture failed to render (it is nothing, and not for want of trying). */
  hasFailed(page: number): boolean {
    return this.#failed.has(page);
  }

  get(page: number): Promise<Picture> {
    const doc = this.#document;
    if (!doc || !this.#inBook(doc, page)) return NOTHING;
    const found = this.#entries.get(page);
    if (found) return found;

    const generation = this.#generation;
    const isCurrent = () => generation === this.#generation && this.#entries.get(page) === picture;
    const picture: Promise<Picture> = this.#queue(doc, page, this.#height, isCurrent, () => {
      if (isCurrent()) this.#failed.add(page);
    });
    this.#entries.set(page, picture);
    this.#failed.delete(page);
    this.#evict(page);
    return picture;
  }

  /** The page's entry when the cache has one, without asking for a render. */
  peek(page: number): Promise<Picture> | undefined {
    return this.#entries.get(page);
  }

  /** A one-off render for the caller to own and close; never stored. */
  renderUncached(page: number, height: number): Promise<Picture> {
    const doc = this.#document;
    if (!doc || !this.#inBook(doc, page)) return NOTHING;
    const generation = this.#generation;
    return this.#queue(doc, page, height, () => generation === this.#generation);
  }

  /** Resolves once no render is queued or running, including renders queued while waiting. */
  async settled(): Promise<void> {
    let tail: Promise<unknown>;
    do {
      tail = this.#chain;
      await tail;
    } while (tail !== this.#chain);
  }

  #inBook(doc: LoadedDocument, page: number): boolean {
    return page >= 0 && page < doc.pageCount;
  }

  /** Currency is tested when the job's turn comes, so work dropped meanwhile costs nothing. */
  #queue(doc: LoadedDocument, page: number, height: number, isCurrent: () => boolean, onFailure = () => {}): Promise<Picture> {
    const job = this.#chain.then(async (): Promise<Picture> => {
      if (!isCurrent()) return null;
      try {
        const picture = await this.#render(doc, page, height);
        if (picture) pageOfPicture.set(picture, page);
        return picture;
      } catch (error) {
        console.warn(`${page + 1}쪽 그리기 실패`, error);
        onFailure();
        const failed = this.#drawFailure(height * doc.pageAspect, height);
        if (failed) {
          pageOfPicture.set(failed, page);
          failurePictures.add(failed);
        }
        return failed;
      }
    });
    this.#chain = job;
    return job;
  }

  #evict(protectedPage?: number): void {
    const isProtected = (page: number) => page === protectedPage || this.#wanted.includes(page);
    while (this.#entries.size > this.#capacity) {
      const page = pickEviction(this.#entries.keys(), this.#focus, isProtected);
      if (page === undefined) return;
      const picture = this.#entries.get(page);
      this.#entries.delete(page);
      this.#failed.delete(page);
      if (picture) closeWhenSettled(picture);
    }
  }
}
