// Zoom and pan of the open book: one CSS transform on the zoom host, drags
// while magnified, and sharper renders once the view has settled.
import type { Picture } from "./bitmap-cache";
import { clampPan, type PagePair, type SheetBox } from "./spread";

export const MIN_ZOOM = 1;
export const MAX_ZOOM = 4;
export const ZOOM_STEP = 1.25;
export const ZOOM_TOLERANCE = 0.001;
export const SHARPEN_DELAY_MS = 250;
export const MAX_SHARP_HEIGHT = 4000;

export interface Point {
  x: number;
  y: number;
}

export function isZoomed(zoom: number): boolean {
  return zoom > MIN_ZOOM + ZOOM_TOLERANCE;
}

export function clampZoom(zoom: number): number {
  return Math.min(MAX_ZOOM, Math.max(MIN_ZOOM, zoom));
}

/** "125%" for 1.25; empty when not zoomed. */
export function zoomLabel(zoom: number): string {
  return isZoomed(zoom) ? `${Math.round(zoom * 100)}%` : "";
}

/** The pan that keeps the content under `point` in place when the zoom changes. */
export function panAbout(point: Point, pan: Point, from: number, to: number): Point {
  const contentX = (point.x - pan.x) / from;
  const contentY = (point.y - pan.y) / from;
  return { x: point.x - contentX * to, y: point.y - contentY * to };
}

/** What zooming reads of the reader's state (ReaderState). */
export interface ZoomState {
  readonly hasDocument: boolean;
  readonly sheetBox: SheetBox;
  readonly generation: number;
  readonly spread: number;
  /** A turn is playing. */
  readonly animating: boolean;
  readonly renderHeight: number;
  pagesNow(): PagePair;
}

/** The elements zooming moves and labels, and where its pictures come from and go. */
export interface ZoomScreen {
  readonly bookArea: HTMLElement;
  readonly zoomHost: HTMLElement;
  readonly label: HTMLElement;
  cached(page: number): Promise<Picture>;
  uncached(page: number, height: number): Promise<Picture>;
  /** Draws into the left or right page canvas. */
  draw(side: "left" | "right", picture: Picture): void;
}

export type ZoomContext = ZoomState & ZoomScreen;

export class ZoomPan {
  readonly #state: ZoomState;
  readonly #screen: ZoomScreen;
  #zoom = MIN_ZOOM;
  #pan: Point = { x: 0, y: 0 };
  #dragging = false;
  #dragStart: Point = { x: 0, y: 0 };
  #panStart: Point = { x: 0, y: 0 };
  #sharpened = false;
  #sharpenTimer: ReturnType<typeof setTimeout> | undefined;

  constructor(state: ZoomState, screen: ZoomScreen) {
    this.#state = state;
    this.#screen = screen;
  }

  get zoom(): number {
    return this.#zoom;
  }

  get pan(): Point {
    return { ...this.#pan };
  }

  get isZoomed(): boolean {
    return isZoomed(this.#zoom);
  }

  get dragging(): boolean {
    return this.#dragging;
  }

  get sharpened(): boolean {
    return this.#sharpened;
  }

  /** The book area's centre, in its own coordinates. */
  centre(): Point {
    const area = this.#screen.bookArea;
    return { x: area.clientWidth / 2, y: area.clientHeight / 2 };
  }

  /** point is in book-area coordinates. */
  zoomTo(zoom: number, point: Point): void {
    const target = clampZoom(zoom);
    if (!this.#state.hasDocument || Math.abs(target - this.#zoom) < ZOOM_TOLERANCE) return;
    const pan = panAbout(point, this.#pan, this.#zoom, target);
    this.#zoom = target;
    this.panTo(pan.x, pan.y);
    this.#updateLabel();
    this.scheduleSharpen();
  }

  panTo(x: number, y: number): void {
    const { bookArea, zoomHost } = this.#screen;
    const sheetBox = this.#state.sheetBox;
    const width = bookArea.clientWidth;
    const height = bookArea.clientHeight;
    if (width <= 0 || sheetBox.width <= 0) return;
    this.#pan = {
      x: clampPan(x, sheetBox.left, sheetBox.width, width, this.#zoom),
      y: clampPan(y, sheetBox.top, sheetBox.height, height, this.#zoom),
    };
    zoomHost.style.transform = `translate(${this.#pan.x}px, ${this.#pan.y}px) scale(${this.#zoom})`;
  }

  /** Re-clamps the current pan, for a sheet that moved. */
  reapplyPan(): void {
    this.panTo(this.#pan.x, this.#pan.y);
  }

  resetZoom(): void {
    this.#zoom = MIN_ZOOM;
    this.#dragging = false;
    this.#sharpened = false;
    this.#cancelSharpen();
    this.#pan = { x: 0, y: 0 };
    this.#screen.zoomHost.style.transform = "";
    this.#updateLabel();
  }

  startDrag(client: Point): void {
    this.#dragging = true;
    this.#dragStart = { ...client };
    this.#panStart = { ...this.#pan };
  }

  moveDrag(client: Point): void {
    if (!this.#dragging) return;
    this.panTo(this.#panStart.x + client.x - this.#dragStart.x, this.#panStart.y + client.y - this.#dragStart.y);
  }

  endDrag(): void {
    this.#dragging = false;
  }

  afterSettle(): void {
    if (this.isZoomed || this.#sharpened) this.scheduleSharpen();
  }

  scheduleSharpen(): void {
    this.#cancelSharpen();
    this.#sharpenTimer = setTimeout(() => {
      this.#sharpenTimer = undefined;
      void this.sharpen();
    }, SHARPEN_DELAY_MS);
  }

  async sharpen(): Promise<void> {
    const state = this.#state;
    const screen = this.#screen;
    if (!state.hasDocument || state.animating) return;
    const gen = state.generation;
    const spread = state.spread;
    const zoom = this.#zoom;
    const { left, right } = state.pagesNow();
    const zoomedNow = isZoomed(zoom);
    let pictures: [Picture, Picture];
    if (zoomedNow) {
      const height = Math.min(MAX_SHARP_HEIGHT, Math.round(state.renderHeight * zoom));
      pictures = await Promise.all([screen.uncached(left, height), screen.uncached(right, height)]);
    } else if (this.#sharpened) {
      pictures = await Promise.all([screen.cached(left), screen.cached(right)]);
    } else {
      return;
    }
    const current =
      gen === state.generation &&
      spread === state.spread &&
      !state.animating &&
      Math.abs(zoom - this.#zoom) <= ZOOM_TOLERANCE;
    if (current) {
      if (pictures[0]) screen.draw("left", pictures[0]);
      if (pictures[1]) screen.draw("right", pictures[1]);
      this.#sharpened = zoomedNow;
    }
    // Uncached renders belong to us alone; drawing copied them into the canvases.
    if (zoomedNow) for (const picture of pictures) picture?.close();
  }

  #cancelSharpen(): void {
    if (this.#sharpenTimer !== undefined) clearTimeout(this.#sharpenTimer);
    this.#sharpenTimer = undefined;
  }

  #updateLabel(): void {
    this.#screen.label.textContent = zoomLabel(this.#zoom);
    this.#screen.bookArea.classList.toggle("is-zoomed", this.isZoomed);
  }
}
