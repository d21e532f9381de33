// Scrolling for a panel the engine must not scroll by itself. WebKit gives a
// scrolling panel a layer of its own whose tiles cover all of its content:
// showing the panel, or changing anything inside it, then costs in proportion
// to the whole content's height, and without a GPU that is hundreds of
// milliseconds a frame. A panel with `overflow: hidden` is drawn with the page,
// only where it shows, and still scrolls from script (scrollTop,
// scrollIntoView); this gives it back the wheel, the keys and a scrollbar of
// its own.
import { ownsTypedKeys } from "./dom";

/** Where the scrollbar's thumb lies along its track, in pixels; hidden when nothing overflows. */
export interface ThumbPlace {
  hidden: boolean;
  size: number;
  offset: number;
}

export interface ScrollExtent {
  scrollTop: number;
  scrollHeight: number;
  clientHeight: number;
}

/** Shortest thumb, so it can still be grabbed in a very long panel. */
export const MIN_THUMB = 28;
/** Pixels a line of the wheel moves, as the engine's own scrolling does. */
export const LINE_PIXELS = 40;

export function thumbPlace(extent: ScrollExtent, track: number, minThumb = MIN_THUMB): ThumbPlace {
  const range = extent.scrollHeight - extent.clientHeight;
  if (!(range > 0.5) || !(track > 0) || !(extent.scrollHeight > 0)) return { hidden: true, size: 0, offset: 0 };
  const size = Math.min(track, Math.max(minThumb, (track * extent.clientHeight) / extent.scrollHeight));
  const at = Math.min(1, Math.max(0, extent.scrollTop / range));
  return { hidden: false, size, offset: at * (track - size) };
}

/** The scrollTop that puts the thumb at `offset` along the track. */
export function scrollForThumb(offset: number, extent: ScrollExtent, track: number, minThumb = MIN_THUMB): number {
  const { size } = thumbPlace(extent, track, minThumb);
  const range = extent.scrollHeight - extent.clientHeight;
  const free = track - size;
  if (!(free > 0) || !(range > 0)) return 0;
  return Math.min(range, Math.max(0, (offset / free) * range));
}

/** A wheel event's vertical distance in pixels, whatever unit it came in. */
export function wheelPixels(event: Pick<WheelEvent, "deltaY" | "deltaMode">, pageHeight: number): number {
  if (event.deltaMode === 1) return event.deltaY * LINE_PIXELS;
  if (event.deltaMode === 2) return event.deltaY * pageHeight;
  return event.deltaY;
}

/** Where a key moves the panel: by pixels, or to an end; null for keys that do not scroll. */
export type KeyScroll = { by: number } | { to: "start" | "end" } | null;

/** Elements that take Space for themselves. */
const PRESSABLE = "button, a[href], input, select, textarea, summary, [role='button'], [contenteditable]";

export function keyScroll(
  event: Pick<KeyboardEvent, "code" | "shiftKey" | "ctrlKey" | "altKey" | "metaKey">,
  pageHeight: number,
  onPressable: boolean,
): KeyScroll {
  if (event.ctrlKey || event.altKey || event.metaKey) return null;
  const page = Math.max(LINE_PIXELS, pageHeight - LINE_PIXELS);
  switch (event.code) {
    case "ArrowDown":
      return { by: LINE_PIXELS };
    case "ArrowUp":
      return { by: -LINE_PIXELS };
    case "PageDown":
      return { by: page };
    case "PageUp":
      return { by: -page };
    case "Space":
      return onPressable ? null : { by: event.shiftKey ? -page : page };
    case "Home":
      return { to: "start" };
    case "End":
      return { to: "end" };
    default:
      return null;
  }
}

export class ClippedScroll {
  readonly #view: HTMLElement;
  readonly #bar: HTMLElement;
  readonly #thumb: HTMLElement;
  #queued = false;
  /** While the thumb is dragged: where the pointer and the view started. */
  #drag: { pointer: number; offset: number } | null = null;
  /** When the wheel, a key or the scrollbar last moved the view (performance.now()); -Infinity before. */
  #movedAt = -Infinity;

  /** `view` scrolls its content with `overflow: hidden`; `bar` is its scrollbar, placed beside it by the stylesheet. */
  constructor(view: HTMLElement, bar: HTMLElement) {
    this.#view = view;
    this.#bar = bar;
    this.#thumb = bar.querySelector<HTMLElement>("[data-scroll-thumb]") ?? bar.appendChild(document.createElement("div"));
    this.#thumb.dataset.scrollThumb = "";
    bar.setAttribute("aria-hidden", "true");
    // What finds the scrolled panel of an element looks for this, as overflow: hidden alone says nothing.
    view.dataset.scrollView = "";
    if (typeof ResizeObserver === "function") {
      const sizes = new ResizeObserver(() => this.refresh());
      sizes.observe(view);
      for (const child of view.children) sizes.observe(child);
    }
    view.addEventListener("wheel", (event) => this.#wheel(event), { passive: false });
    // The keys the engine scrolls a panel with; screens that use them take them first and stop them.
    window.addEventListener("keydown", (event) => this.#key(event));
    view.addEventListener("scroll", () => this.refresh(), { passive: true });
    bar.addEventListener("mousedown", (event) => event.preventDefault());
    bar.addEventListener("pointerdown", (event) => this.#press(event));
    bar.addEventListener("pointermove", (event) => this.#move(event));
    bar.addEventListener("pointerup", () => this.#release());
    bar.addEventListener("pointercancel", () => this.#release());
  }

  /** When the reader last moved the view with the wheel, a key or the scrollbar; -Infinity if never. Script scrolls do not count. */
  get movedAt(): number {
    return this.#movedAt;
  }

  /** Places the thumb again, in the next frame; call it when the content's size may have changed. */
  refresh(): void {
    if (this.#queued) return;
    this.#queued = true;
    requestAnimationFrame(() => {
      this.#queued = false;
      this.#place();
    });
  }

  #extent(): ScrollExtent {
    const view = this.#view;
    return { scrollTop: view.scrollTop, scrollHeight: view.scrollHeight, clientHeight: view.clientHeight };
  }

  #place(): void {
    const place = thumbPlace(this.#extent(), this.#bar.clientHeight);
    this.#bar.classList.toggle("is-idle", place.hidden);
    this.#thumb.style.height = `${place.size}px`;
    this.#thumb.style.transform = `translateY(${place.offset}px)`;
  }

  #wheel(event: WheelEvent): void {
    // Zoom and horizontal wheels are someone else's.
    if (event.ctrlKey || event.deltaY === 0) return;
    event.preventDefault();
    this.#movedAt = performance.now();
    this.#view.scrollTop += wheelPixels(event, this.#view.clientHeight);
  }

  #key(event: KeyboardEvent): void {
    const view = this.#view;
    if (event.defaultPrevented || view.getClientRects().length === 0 || ownsTypedKeys(event.target)) return;
    // Keys meant for a panel or dialog elsewhere on the screen are not this one's.
    const target = event.target instanceof Element ? event.target : null;
    if (target && target !== document.body && !view.contains(target)) return;
    const move = keyScroll(event, view.clientHeight, target?.closest(PRESSABLE) != null);
    if (move === null) return;
    event.preventDefault();
    this.#movedAt = performance.now();
    if ("by" in move) view.scrollTop += move.by;
    else view.scrollTop = move.to === "start" ? 0 : view.scrollHeight;
  }

  #press(event: PointerEvent): void {
    if (event.button !== 0) return;
    const extent = this.#extent();
    const track = this.#bar.clientHeight;
    const place = thumbPlace(extent, track);
    if (place.hidden) return;
    const along = event.clientY - this.#bar.getBoundingClientRect().top;
    if (event.target === this.#thumb || this.#thumb.contains(event.target as Node)) {
      this.#drag = { pointer: event.clientY, offset: place.offset };
      this.#bar.setPointerCapture(event.pointerId);
      this.#bar.classList.add("is-dragged");
      return;
    }
    // A press on the track moves a page towards it.
    const page = Math.max(1, extent.clientHeight - LINE_PIXELS);
    this.#movedAt = performance.now();
    this.#view.scrollTop += along < place.offset ? -page : page;
  }

  #move(event: PointerEvent): void {
    const drag = this.#drag;
    if (!drag) return;
    const offset = drag.offset + event.clientY - drag.pointer;
    this.#movedAt = performance.now();
    this.#view.scrollTop = scrollForThumb(offset, this.#extent(), this.#bar.clientHeight);
  }

  #release(): void {
    this.#drag = null;
    this.#bar.classList.remove("is-dragged");
  }
}
