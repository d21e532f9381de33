// Rendered pages of the open book, at most `capacity` of them, rendered one at
// a time and dropped farthest-from-the-reader first.
import type { LoadedDocument, RenderBitmap } from "../pdf/types";

export type Picture = ImageBitmap | null;

/** Shared by every request that can have no picture. */
const NOTHING: Promise<Picture> = Promise.resolve(null);

function closeWhenSettled(picture: Promise<Picture>): void {
  void picture.then((bitmap) => bitmap?.close());
}

/**
 * The page to drop: the greatest distance from focus, the earliest inserted
 * among equals, never the protected page; undefined when none may go.
 */
export function pickEviction(pages: Iterable<number>, focus: number, protectedPage?: number): number | undefined {
  let picked: number | undefined;
  let farthest = -1;
  for (const page of pages) {
    if (page === protectedPage) continue;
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
  /** Tail of the one render queue; its jobs never reject. */
  #chain: Promise<unknown> = Promise.resolve();

  constructor(capacity: number, render: RenderBitmap) {
    this.#capacity = capacity;
    this.#render = render;
  }

  setBook(doc: LoadedDocument | null, height: number): void {
    for (const picture of this.#entries.values()) closeWhenSettled(picture);
    this.#entries.clear();
    this.#document = doc;
    this.#height = height;
    this.#generation += 1;
    this.#focus = 0;
  }

  setFocus(page: number): void {
    this.#focus = page;
    this.#evict();
  }

  get(page: number): Promise<Picture> {
    const doc = this.#document;
    if (!doc || !this.#inBook(doc, page)) return NOTHING;
    const found = this.#entries.get(page);
    if (found) return found;

    const generation = this.#generation;
    const picture: Promise<Picture> = this.#queue(
      doc,
      page,
      this.#height,
      () => generation === this.#generation && this.#entries.get(page) === picture,
    );
    this.#entries.set(page, picture);
    this.#evict(page);
    return picture;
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
  #queue(doc: LoadedDocument, page: number, height: number, isCurrent: () => boolean): Promise<Picture> {
    const job = this.#chain.then(async (): Promise<Picture> => {
      if (!isCurrent()) return null;
      try {
        return await this.#render(doc, page, height);
      } catch (error) {
        console.warn(`${page + 1}쪽 그리기 실패`, error);
        return null;
      }
    });
    this.#chain = job;
    return job;
  }

  #evict(protectedPage?: number): void {
    while (this.#entries.size > this.#capacity) {
      const page = pickEviction(this.#entries.keys(), this.#focus, protectedPage);
      if (page === undefined) return;
      const picture = this.#entries.get(page);
      this.#entries.delete(page);
      if (picture) closeWhenSettled(picture);
    }
  }
}
