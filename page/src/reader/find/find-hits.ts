// Translucent boxes over the matches on the page canvases. Each canvas gets a
// layer of its own in the sheet, laid exactly over the picture it shows
// (pictures are fitted into their canvas box with object-fit: contain), and
// filled with the boxes of whatever page the canvas holds at the moment, so
// zoom and pan (a transform above the sheet), resizes and turns carry the
// boxes along with the picture. The flipper lies above the layers.
import type { PageBox } from "../../pdf/text-boxes";
import { trimOfCanvas } from "../canvas";
import type { TrimBox } from "../trim-box";

export interface Rect {
  left: number;
  top: number;
  width: number;
  height: number;
}

/** Where object-fit: contain puts a picture of the given size in a box; align 0..1 each way, from object-position. */
export function containedRect(box: Rect, picture: { width: number; height: number }, align: { x: number; y: number }): Rect {
  if (!(picture.width > 0) || !(picture.height > 0) || !(box.width > 0) || !(box.height > 0)) {
    return { left: box.left, top: box.top, width: 0, height: 0 };
  }
  const scale = Math.min(box.width / picture.width, box.height / picture.height);
  const width = picture.width * scale;
  const height = picture.height * scale;
  return {
    left: box.left + (box.width - width) * align.x,
    top: box.top + (box.height - height) * align.y,
    width,
    height,
  };
}

const KEYWORDS: Record<string, number> = { left: 0, top: 0, center: 0.5, right: 1, bottom: 1 };

/** object-position as computed ("100% 50%", or keywords) to fractions; lengths other than percentages count as centred. */
export function alignOf(objectPosition: string): { x: number; y: number } {
  const parts = objectPosition.trim().split(/\s+/);
  const value = (part: string | undefined): number => {
    if (part === undefined) return 0.5;
    if (part in KEYWORDS) return KEYWORDS[part];
    const percent = /^(-?[\d.]+)%$/.exec(part);
    return percent ? Number(percent[1]) / 100 : 0.5;
  };
  if (parts.length === 1 && (parts[0] === "top" || parts[0] === "bottom")) return { x: 0.5, y: value(parts[0]) };
  return { x: value(parts[0]), y: value(parts[1]) };
}

/** The boxes of one match (one per line it spans), and whether it is the current one. */
export interface Hit {
  boxes: readonly PageBox[];
  current: boolean;
}

/** The hits of a page at the moment; undefined while they are being worked out (asked for through `want`). */
export interface HitSource {
  hitsOn(page: number): readonly Hit[] | undefined;
}

const percent = (fraction: number) => `${(fraction * 100).toFixed(4)}%`;

/** A box on the whole page as a box on the part of it a trimmed canvas shows. */
export function boxInCrop(box: PageBox, crop: TrimBox | null): PageBox {
  if (crop === null) return box;
  return {
    left: (box.left - crop.left) / crop.width,
    top: (box.top - crop.top) / crop.height,
    width: box.width / crop.width,
    height: box.height / crop.height,
  };
}

class CanvasLayer {
  readonly canvas: HTMLCanvasElement;
  readonly element: HTMLElement;
  /** The hits now drawn and the trim they were placed for; the boxes are made again only when these change. */
  #drawn: readonly Hit[] | undefined;
  #drawnTrim: string | undefined;

  constructor(canvas: HTMLCanvasElement, side: string) {
    this.canvas = canvas;
    this.element = document.createElement("div");
    this.element.className = "find-hits";
    this.element.dataset.findLayer = side;
    this.element.hidden = true;
  }

  /** The 0-based page the canvas shows, or -1. */
  get page(): number {
    const number = Number(this.canvas.dataset.pageNumber);
    return Number.isInteger(number) && number > 0 && this.canvas.width > 0 ? number - 1 : -1;
  }

  show(hits: readonly Hit[] | undefined): void {
    const element = this.element;
    if (!hits || hits.length === 0) {
      if (this.#drawn !== undefined) element.replaceChildren();
      element.hidden = true;
      this.#drawn = undefined;
      return;
    }
    const canvas = this.canvas;
    const rect = containedRect(
      { left: canvas.offsetLeft, top: canvas.offsetTop, width: canvas.offsetWidth, height: canvas.offsetHeight },
      { width: canvas.width, height: canvas.height },
      alignOf(getComputedStyle(canvas).objectPosition),
    );
    const style = element.style;
    style.left = `${rect.left}px`;
    style.top = `${rect.top}px`;
    style.width = `${rect.width}px`;
    style.height = `${rect.height}px`;
    element.hidden = false;
    if (hits === this.#drawn && canvas.dataset.trim === this.#drawnTrim) return;
    this.#drawn = hits;
    this.#drawnTrim = canvas.dataset.trim;
    const crop = trimOfCanvas(canvas);
    const boxes: HTMLElement[] = [];
    for (const hit of hits) {
      for (const pageBox of hit.boxes) {
        const box = boxInCrop(pageBox, crop);
        const div = document.createElement("div");
        div.className = hit.current ? "find-hit is-current" : "find-hit";
        div.dataset.findHit = "";
        if (hit.current) div.setAttribute("aria-current", "true");
        div.style.left = percent(box.left);
        div.style.top = percent(box.top);
        div.style.width = percent(box.width);
        div.style.height = percent(box.height);
        boxes.push(div);
      }
    }
    element.replaceChildren(...boxes);
  }
}

export class FindHits {
  readonly #layers: CanvasLayer[];
  readonly #source: HitSource;
  #active = false;

  /** Layers go into the sheet right after the canvases, under the spine and the flipper. */
  constructor(canvases: readonly HTMLCanvasElement[], source: HitSource) {
    this.#source = source;
    this.#layers = canvases.map((canvas) => new CanvasLayer(canvas, canvas.dataset.page ?? ""));
    const last = canvases.at(-1);
    last?.after(...this.#layers.map((layer) => layer.element));
    const refresh = () => this.refresh();
    if (typeof MutationObserver === "function") {
      const observer = new MutationObserver(refresh);
      for (const canvas of canvases) observer.observe(canvas, { attributes: true, attributeFilter: ["width", "height", "data-page-number", "data-trim", "class"] });
    }
    if (typeof ResizeObserver === "function") {
      const observer = new ResizeObserver(refresh);
      for (const canvas of canvases) observer.observe(canvas);
    }
  }

  /** The pages the canvases show, -1 for none. */
  get pagesShown(): number[] {
    return this.#layers.map((layer) => layer.page);
  }

  /** Shows hits from the source from now on, or none. */
  setActive(active: boolean): void {
    this.#active = active;
    this.refresh();
  }

  refresh(): void {
    for (const layer of this.#layers) {
      layer.show(this.#active && layer.page >= 0 ? this.#source.hitsOn(layer.page) : undefined);
    }
  }
}
