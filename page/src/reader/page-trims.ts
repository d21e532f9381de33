// The open book's trim boxes: loaded with the book from the host's store,
// found on a page's picture the first time it is drawn trimmed, and saved
// back a little later, so the next open is trimmed from its first frame.
import { findContentBox, boxFromStored, spreadCrops, type Pixels, type TrimBox } from "./trim-box";
import type { Picture } from "./bitmap-cache";
import { isFailurePicture } from "./bitmap-cache";
import type { StoredTrim } from "../shared/commands";
import { pagesOfSpread, spreadOfPage, type SpreadGeometry } from "./spread";

/**
 * The small copy boxes are found on: enough to see a margin, and cheap beside
 * the render. Plain smoothing: the better kind cost twice the box finding.
 */
export const SAMPLE_HEIGHT = 256;
export const SAVE_DELAY_MS = 2000;

export interface TrimStore {
  load(path: string): Promise<unknown>;
  save(path: string, boxes: readonly StoredTrim[]): Promise<unknown>;
}

/** A picture scaled down to at most `height` rows, as pixels; null where it cannot be read. */
export function samplePicture(picture: ImageBitmap, height = SAMPLE_HEIGHT): Pixels | null {
  const scale = Math.min(1, height / picture.height);
  const width = Math.max(1, Math.round(picture.width * scale));
  const rows = Math.max(1, Math.round(picture.height * scale));
  if (typeof OffscreenCanvas !== "function") return null;
  const context = new OffscreenCanvas(width, rows).getContext("2d", { willReadFrequently: true });
  if (!context) return null;
  context.imageSmoothingQuality = "low";
  context.drawImage(picture, 0, 0, width, rows);
  return context.getImageData(0, 0, width, rows);
}

/** The stored list read leniently: entries that are not boxes of pages in the book are passed over. */
export function storedBoxes(value: unknown, pageCount: number): Map<number, TrimBox | null> {
  const boxes = new Map<number, TrimBox | null>();
  if (!Array.isArray(value)) return boxes;
  for (const entry of value) {
    if (typeof entry !== "object" || entry === null) continue;
    const { page, box } = entry as { page?: unknown; box?: unknown };
    if (!Number.isInteger(page) || (page as number) < 1 || (page as number) > pageCount) continue;
    const read = boxFromStored(box);
    if (read !== undefined) boxes.set((page as number) - 1, read);
  }
  return boxes;
}

function toStored(boxes: Map<number, TrimBox | null>): StoredTrim[] {
  return [...boxes]
    .sort(([a], [b]) => a - b)
    .map(([page, box]) => ({ page: page + 1, box: box && [box.left, box.top, box.width, box.height] }));
}

export class PageTrims {
  readonly #store: TrimStore;
  readonly #sample: (picture: ImageBitmap) => Pixels | null;
  #path: string | null = null;
  #boxes = new Map<number, TrimBox | null>();
  #loaded: Promise<void> = Promise.resolve();
  #saveTimer: ReturnType<typeof setTimeout> | undefined;
  #unsaved = false;

  constructor(store: TrimStore, sample: (picture: ImageBitmap) => Pixels | null = samplePicture) {
    this.#store = store;
    this.#sample = sample;
  }

  /** A book opened (its stored boxes are read) or none; what the last one found is saved first. */
  setBook(path: string | null, pageCount = 0): void {
    this.flush();
    this.#path = path;
    this.#boxes = new Map();
    if (path === null) {
      this.#loaded = Promise.resolve();
      return;
    }
    this.#loaded = this.#store.load(path).then(
      (value) => {
        if (this.#path !== path) return;
        // Boxes found while the list loaded are newer than the stored ones.
        for (const [page, box] of storedBoxes(value, pageCount)) if (!this.#boxes.has(page)) this.#boxes.set(page, box);
      },
      () => {},
    );
  }

  /** Resolves once the stored boxes are in (or could not be read). */
  loaded(): Promise<void> {
    return this.#loaded;
  }

  /** The page's box, found on this picture if it has none yet; gives the picture back. */
  ensure(page: number, picture: Picture): Picture {
    if (picture === null || picture.width === 0 || this.#boxes.has(page) || isFailurePicture(picture)) return picture;
    const pixels = this.#sample(picture);
    if (pixels === null) return picture;
    this.#boxes.set(page, findContentBox(pixels));
    this.#scheduleSave();
    return picture;
  }

  /** The page's own box: undefined while not yet found, null for none. */
  boxOf(page: number): TrimBox | null | undefined {
    return this.#boxes.get(page);
  }

  /** What the page shows trimmed, matched to the other page of its spread. */
  cropOf(page: number, geometry: SpreadGeometry): TrimBox | null {
    const { left, right } = pagesOfSpread(geometry, spreadOfPage(geometry, page));
    const pages = [left, right].filter((shown) => shown >= 0);
    if (!pages.includes(page)) return this.#boxes.get(page) ?? null;
    const crops = spreadCrops(pages.map((shown) => this.#boxes.get(shown) ?? null));
    return crops[pages.indexOf(page)];
  }

  /** Saves what was found and not yet saved, now. */
  flush(): void {
    if (this.#saveTimer !== undefined) clearTimeout(this.#saveTimer);
    this.#saveTimer = undefined;
    if (!this.#unsaved || this.#path === null) return;
    this.#unsaved = false;
    // Only saves time on the next open, so a failure is no one's concern.
    this.#store.save(this.#path, toStored(this.#boxes)).catch(() => {});
  }

  #scheduleSave(): void {
    this.#unsaved = true;
    if (this.#saveTimer === undefined) this.#saveTimer = setTimeout(() => this.flush(), SAVE_DELAY_MS);
  }
}
