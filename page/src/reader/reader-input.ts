// The reader's listeners: keys on the window (before the page's own), the
// wheel over the screen and presses on the book area. What each event means
// is decided in input.ts; this module listens and hands the answer on.
import { ownsTypedKeys } from "../shared/dom";
import { isFullscreen, setFullscreen } from "../shared/platform";
import {
  clickStep,
  PagePress,
  readerKeyAction,
  WheelTurns,
  wheelZoomFactor,
  zoomKeyTarget,
  type NavigationPanel,
  type ReaderKeyAction,
} from "./input";
import type { ReaderCommands } from "./reader-control";
import type { ReaderState } from "./reader-state";
import { ZOOM_STEP, type ZoomPan } from "./zoom";

/** What the keys ask of the find bar. */
export interface FindKeys {
  open(): void;
  step(direction: 1 | -1): void;
}

export interface InputParts extends Pick<ReaderCommands, "goToSpread" | "toggleLayout"> {
  root: HTMLElement;
  bookArea: HTMLElement;
  state: ReaderState;
  zoom: ZoomPan;
  find: FindKeys;
  queueStep(direction: 1 | -1): void;
  /** Opens or closes a way of finding a place. */
  navigate(to: NavigationPanel): void;
  /** Offers a key to the controls first; true when one took it. */
  takeKey(event: KeyboardEvent): boolean;
}

/** Panels that scroll by the wheel themselves, instead of turning pages. */
function scrollsItself(target: EventTarget | null): boolean {
  return target instanceof Element && target.closest("[data-scrolls]") !== null;
}

/** Never fails: a window that cannot go fullscreen just stays as it is. */
async function toggleFullscreen(wanted?: boolean): Promise<void> {
  try {
    const current = await isFullscreen();
    const target = wanted ?? !current;
    if (target !== current) await setFullscreen(target);
  } catch {
    // nothing to tell the reader
  }
}

function perform(parts: InputParts, action: ReaderKeyAction): void {
  switch (action.kind) {
    case "step":
      parts.queueStep(action.delta);
      return;
    case "first":
      void parts.goToSpread(0);
      return;
    case "last":
      void parts.goToSpread(parts.state.spreadCount - 1);
      return;
    case "fullscreen":
      void toggleFullscreen(action.wanted);
      return;
    case "layout":
      void parts.toggleLayout(action.item);
      return;
    case "navigate":
      parts.navigate(action.to);
      return;
    case "find":
      parts.find.open();
      return;
    case "find-step":
      parts.find.step(action.delta);
      return;
    case "zoom": {
      const zoom = parts.zoom;
      zoom.zoomTo(zoomKeyTarget(action.zoom, zoom.zoom, ZOOM_STEP), zoom.centre());
      return;
    }
  }
}

function listenForKeys(parts: InputParts): void {
  window.addEventListener(
    "keydown",
    (event) => {
      if (!parts.state.isActive || ownsTypedKeys(event.target)) return;
      if (parts.takeKey(event)) {
        event.preventDefault();
        event.stopPropagation();
        return;
      }
      const action = readerKeyAction(event, parts.state.isRightToLeft);
      if (action === null) return;
      event.preventDefault();
      if (!(action.kind === "fullscreen" && action.passOn)) event.stopPropagation();
      perform(parts, action);
    },
    { capture: true },
  );
}

function listenForWheel(parts: InputParts): void {
  const turns = new WheelTurns();
  parts.root.addEventListener(
    "wheel",
    (event) => {
      if (!parts.state.hasDocument) return;
      if (scrollsItself(event.target)) {
        // The panel scrolls; the engine's own zoom stays away as everywhere else.
        if (event.ctrlKey || event.metaKey) event.preventDefault();
        return;
      }
      event.preventDefault();
      const legacy = (event as WheelEvent & { wheelDeltaY?: number }).wheelDeltaY;
      const wheel = { deltaMode: event.deltaMode, deltaX: event.deltaX, deltaY: event.deltaY, wheelDeltaY: legacy };
      if (event.ctrlKey || event.metaKey) {
        const box = parts.bookArea.getBoundingClientRect();
        const point = { x: event.clientX - box.left, y: event.clientY - box.top };
        parts.zoom.zoomTo(parts.zoom.zoom * wheelZoomFactor(wheel, ZOOM_STEP), point);
        return;
      }
      const step = turns.feed(wheel);
      if (step !== 0) parts.queueStep(step);
    },
    { passive: false },
  );
}

function listenForPresses(parts: InputParts): void {
  const { bookArea: area, state, zoom } = parts;
  const press = new PagePress();
  area.addEventListener("pointerdown", (event) => {
    if (!press.down(event.button, state.hasDocument, zoom.isZoomed)) return;
    zoom.startDrag({ x: event.clientX, y: event.clientY });
    area.setPointerCapture(event.pointerId);
    event.preventDefault();
  });
  area.addEventListener("pointermove", (event) => zoom.moveDrag({ x: event.clientX, y: event.clientY }));
  area.addEventListener("pointerup", (event) => {
    const end = press.up(zoom.dragging, zoom.isZoomed);
    if (end === "end-drag") {
      zoom.endDrag();
      if (area.hasPointerCapture(event.pointerId)) area.releasePointerCapture(event.pointerId);
    } else if (end === "click") {
      const box = area.getBoundingClientRect();
      parts.queueStep(clickStep(event.clientX - box.left, area.clientWidth, state.isRightToLeft));
    }
  });
  const abandon = () => {
    zoom.endDrag();
    press.cancel();
  };
  area.addEventListener("pointercancel", abandon);
  area.addEventListener("lostpointercapture", abandon);
}

export function listenForInput(parts: InputParts): void {
  listenForKeys(parts);
  listenForWheel(parts);
  listenForPresses(parts);
}
