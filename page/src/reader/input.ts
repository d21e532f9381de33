// What the reader does with a key, a wheel event or a press: decisions only,
// kept apart from the listeners (reader-input.ts) so they can be checked
// without a window.
import type { LayoutItem } from "./layout-choice";

export type ZoomKey = "in" | "out" | "reset";

export type ReaderKeyAction =
  | { kind: "step"; delta: 1 | -1 }
  | { kind: "first" }
  | { kind: "last" }
  | { kind: "zoom"; zoom: ZoomKey }
  | { kind: "layout"; item: LayoutItem }
  /** Open the find bar, or step through its matches. */
  | { kind: "find" }
  | { kind: "find-step"; delta: 1 | -1 }
  /** wanted undefined means the opposite of the current state; passOn lets the key travel on. */
  | { kind: "fullscreen"; wanted?: boolean; passOn?: true }
  | { kind: "navigate"; to: NavigationPanel };

/** The ways of finding a place in the book: table of contents, page overview, go-to field. */
export type NavigationPanel = "outline" | "overview" | "goto";

export interface KeyLike {
  code: string;
  ctrlKey: boolean;
  metaKey: boolean;
  shiftKey?: boolean;
}

const ZOOM_KEYS: Record<string, ZoomKey> = {
  Equal: "in",
  NumpadAdd: "in",
  Minus: "out",
  NumpadSubtract: "out",
  Digit0: "reset",
  Numpad0: "reset",
};

const PLAIN_KEYS: Record<string, ReaderKeyAction> = {
  ArrowRight: { kind: "step", delta: 1 },
  KeyD: { kind: "step", delta: 1 },
  PageDown: { kind: "step", delta: 1 },
  Space: { kind: "step", delta: 1 },
  ArrowLeft: { kind: "step", delta: -1 },
  KeyA: { kind: "step", delta: -1 },
  PageUp: { kind: "step", delta: -1 },
  Backspace: { kind: "step", delta: -1 },
  Home: { kind: "first" },
  End: { kind: "last" },
  F11: { kind: "fullscreen" },
  Escape: { kind: "fullscreen", wanted: false },
  KeyR: { kind: "layout", item: "right-to-left" },
  KeyO: { kind: "layout", item: "one-page" },
  KeyP: { kind: "layout", item: "shift" },
  KeyC: { kind: "layout", item: "cover" },
  KeyT: { kind: "layout", item: "trim" },
  F9: { kind: "navigate", to: "outline" },
  KeyG: { kind: "navigate", to: "overview" },
};

/** Keys that point at a side of the screen: in a right-to-left book the left one goes forward. */
const SIDE_KEYS = new Set(["ArrowRight", "KeyD", "ArrowLeft", "KeyA"]);

/** The reader's key table, by physical key; null for keys left to the page. Alt never matters, Shift only for F3. */
export function readerKeyAction(key: KeyLike, isRightToLeft = false): ReaderKeyAction | null {
  if (key.ctrlKey && key.metaKey && key.code === "KeyF") return { kind: "fullscreen", passOn: true };
  if (key.code === "KeyF" && (key.ctrlKey || key.metaKey)) return { kind: "find" };
  if (key.code === "F3" && !key.ctrlKey && !key.metaKey) return { kind: "find-step", delta: key.shiftKey ? -1 : 1 };
  if (key.ctrlKey || key.metaKey) {
    if (key.code === "KeyG") return { kind: "navigate", to: "goto" };
    const zoom = ZOOM_KEYS[key.code];
    return zoom === undefined ? null : { kind: "zoom", zoom };
  }
  if (!Object.hasOwn(PLAIN_KEYS, key.code)) return null;
  const action = PLAIN_KEYS[key.code];
  if (isRightToLeft && action.kind === "step" && SIDE_KEYS.has(key.code)) return { kind: "step", delta: action.delta === 1 ? -1 : 1 };
  return action;
}

/** The zoom a zoom key asks for, from the current one. */
export function zoomKeyTarget(key: ZoomKey, zoom: number, step: number): number {
  if (key === "in") return zoom * step;
  if (key === "out") return zoom / step;
  return 1;
}

export const WHEEL_LINE = 40;
export const WHEEL_PAGE = 800;
export const WHEEL_TURN = 50;
export const WHEEL_SUM_TURN = 120;
export const WHEEL_QUIET_MS = 180;
export const WHEEL_ZOOM_CLAMP = 100;

export interface WheelLike {
  deltaMode: number;
  deltaX: number;
  deltaY: number;
  /** The legacy notch value; absent in some engines. */
  wheelDeltaY?: number;
}

/** CSS pixels per delta unit: lines and pages are turned into pixels. */
export function wheelUnit(deltaMode: number): number {
  if (deltaMode === 1) return WHEEL_LINE;
  if (deltaMode === 2) return WHEEL_PAGE;
  return 1;
}

/** Positive means forward; the larger axis wins, the vertical one on a tie. */
export function wheelTurnDelta(wheel: WheelLike): number {
  const delta = Math.abs(wheel.deltaX) > Math.abs(wheel.deltaY) ? wheel.deltaX : wheel.deltaY;
  return delta * wheelUnit(wheel.deltaMode);
}

export function isClassicNotch(wheel: WheelLike): boolean {
  const legacy = wheel.wheelDeltaY ?? 0;
  return legacy !== 0 && legacy % 120 === 0;
}

/** Ctrl+wheel: a full notch up zooms in by 1.25, small pinch deltas zoom smoothly. */
export function wheelZoomFactor(wheel: WheelLike, step: number): number {
  const d = Math.min(WHEEL_ZOOM_CLAMP, Math.max(-WHEEL_ZOOM_CLAMP, wheel.deltaY * wheelUnit(wheel.deltaMode)));
  return step ** (-d / WHEEL_ZOOM_CLAMP);
}

/**
 * Wheel turning. Big deltas and classic notches turn at once; the small
 * deltas of a touchpad add up, and one continuous gesture turns at most one
 * spread until the wheel has been quiet for a while.
 */
export class WheelTurns {
  #sum = 0;
  #latched = false;
  #timer: ReturnType<typeof setTimeout> | undefined;

  /** The step to take for one wheel event (already known not to be a zoom), or 0. */
  feed(wheel: WheelLike): -1 | 0 | 1 {
    const delta = wheelTurnDelta(wheel);
    if (delta === 0) return 0;
    if (Math.abs(delta) >= WHEEL_TURN || isClassicNotch(wheel)) return delta > 0 ? 1 : -1;
    if (this.#timer !== undefined) clearTimeout(this.#timer);
    this.#timer = setTimeout(() => {
      this.#timer = undefined;
      this.#latched = false;
      this.#sum = 0;
    }, WHEEL_QUIET_MS);
    if (this.#latched) return 0;
    this.#sum += delta;
    if (Math.abs(this.#sum) < WHEEL_SUM_TURN) return 0;
    const step = this.#sum > 0 ? 1 : -1;
    this.#sum = 0;
    this.#latched = true;
    return step;
  }
}

/** A click turns back in the half the book came from and forward in the other: the right half, left to right. */
export function clickStep(x: number, areaWidth: number, isRightToLeft = false): 1 | -1 {
  return x < areaWidth / 2 !== isRightToLeft ? -1 : 1;
}

export type PressEnd = "end-drag" | "click" | "none";

/**
 * A press on the book area: with the book zoomed it drags the view; otherwise
 * it is a click once let go, unless the book got zoomed meanwhile. Drags
 * themselves are the zoom's to follow.
 */
export class PagePress {
  #armed = false;

  /** true when the press starts a drag. Only the main button counts, and only with a book open. */
  down(button: number, hasDocument: boolean, zoomed: boolean): boolean {
    if (button !== 0 || !hasDocument) return false;
    if (zoomed) return true;
    this.#armed = true;
    return false;
  }

  up(dragging: boolean, zoomed: boolean): PressEnd {
    if (dragging) {
      this.#armed = false;
      return "end-drag";
    }
    if (!this.#armed || zoomed) return "none";
    this.#armed = false;
    return "click";
  }

  /** The pointer was cancelled or taken away: no click follows. */
  cancel(): void {
    this.#armed = false;
  }
}
