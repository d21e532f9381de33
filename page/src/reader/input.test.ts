import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { clickStep, PagePress, readerKeyAction, WheelTurns, wheelZoomFactor, type WheelLike } from "./input";

const key = (code: string, mods: { ctrl?: boolean; meta?: boolean; shift?: boolean } = {}) => ({
  code,
  ctrlKey: mods.ctrl ?? false,
  metaKey: mods.meta ?? false,
  shiftKey: mods.shift ?? false,
});

describe("reader key table", () => {
  it.each([
    ["ArrowRight", {}, { kind: "step", delta: 1 }],
    ["KeyD", {}, { kind: "step", delta: 1 }],
    ["PageDown", {}, { kind: "step", delta: 1 }],
    ["Space", {}, { kind: "step", delta: 1 }],
    ["ArrowLeft", {}, { kind: "step", delta: -1 }],
    ["KeyA", {}, { kind: "step", delta: -1 }],
    ["PageUp", {}, { kind: "step", delta: -1 }],
    ["Backspace", {}, { kind: "step", delta: -1 }],
    ["Home", {}, { kind: "first" }],
    ["End", {}, { kind: "last" }],
    ["F11", {}, { kind: "fullscreen" }],
    ["Escape", {}, { kind: "fullscreen", wanted: false }],
    ["KeyF", { ctrl: true, meta: true }, { kind: "fullscreen", passOn: true }],
    ["Equal", { ctrl: true }, { kind: "zoom", zoom: "in" }],
    ["NumpadAdd", { meta: true }, { kind: "zoom", zoom: "in" }],
    ["Minus", { ctrl: true }, { kind: "zoom", zoom: "out" }],
    ["NumpadSubtract", { ctrl: true, meta: true }, { kind: "zoom", zoom: "out" }],
    ["Digit0", { meta: true }, { kind: "zoom", zoom: "reset" }],
    ["Numpad0", { ctrl: true }, { kind: "zoom", zoom: "reset" }],
    ["F9", {}, { kind: "navigate", to: "outline" }],
    ["KeyG", {}, { kind: "navigate", to: "overview" }],
    ["KeyG", { ctrl: true }, { kind: "navigate", to: "goto" }],
    ["KeyG", { meta: true }, { kind: "navigate", to: "goto" }],
    // Find: Ctrl or Meta alone with F opens the bar (the page would otherwise keep the engine's find away), F3 steps.
    ["KeyF", { ctrl: true }, { kind: "find" }],
    ["KeyF", { meta: true }, { kind: "find" }],
    ["KeyF", { ctrl: true, shift: true }, { kind: "find" }],
    ["F3", {}, { kind: "find-step", delta: 1 }],
    ["F3", { shift: true }, { kind: "find-step", delta: -1 }],
  ])("%s with %o", (code, mods, action) => {
    expect(readerKeyAction(key(code, mods))).toEqual(action);
  });

  it.each([
    // With Ctrl or Meta only the zoom keys, F and G count: the page keeps Ctrl+O and friends.
    ["ArrowRight", { ctrl: true }],
    ["Space", { meta: true }],
    ["KeyO", { ctrl: true }],
    ["KeyJ", { ctrl: true }],
    ["F3", { ctrl: true }],
    ["F11", { ctrl: true }],
    ["Home", { meta: true }],
    ["F9", { ctrl: true }],
    // Without them, anything outside the table.
    ["KeyF", {}],
    ["Equal", {}],
    ["Digit0", {}],
    ["ArrowUp", {}],
    ["Enter", {}],
    ["Tab", {}],
    ["toString", {}],
  ])("%s with %o is not handled", (code, mods) => {
    expect(readerKeyAction(key(code, mods))).toBeNull();
  });

  it.each([
    ["KeyR", { kind: "layout", item: "right-to-left" }],
    ["KeyO", { kind: "layout", item: "one-page" }],
    ["KeyP", { kind: "layout", item: "shift" }],
    ["KeyC", { kind: "layout", item: "cover" }],
  ])("%s sets the layout, and only without Ctrl or Meta", (code, action) => {
    expect(readerKeyAction(key(code))).toEqual(action);
    expect(readerKeyAction(key(code), true)).toEqual(action);
    expect(readerKeyAction(key(code, { ctrl: true }))).toBeNull();
    expect(readerKeyAction(key(code, { meta: true }))).toBeNull();
  });

  // In a right-to-left book the keys that point at a side follow the book; the others keep their meaning.
  it.each([
    ["ArrowLeft", 1],
    ["KeyA", 1],
    ["ArrowRight", -1],
    ["KeyD", -1],
    ["PageDown", 1],
    ["Space", 1],
    ["PageUp", -1],
    ["Backspace", -1],
  ])("%s in a right-to-left book steps %d", (code, delta) => {
    expect(readerKeyAction(key(code), true)).toEqual({ kind: "step", delta });
  });

  it("matches whatever Shift and Alt are (only F3 looks at Shift)", () => {
    const shifted = { ...key("ArrowRight"), shiftKey: true, altKey: true };
    expect(readerKeyAction(shifted)).toEqual({ kind: "step", delta: 1 });
  });
});

const pixels = (deltaY: number, deltaX = 0): WheelLike => ({ deltaMode: 0, deltaX, deltaY });

describe("wheel turns", () => {
  beforeEach(() => {
    vi.useFakeTimers();
  });
  afterEach(() => {
    vi.useRealTimers();
  });

  it.each([
    ["3 lines (120 px)", { deltaMode: 1, deltaX: 0, deltaY: 3 }, 1],
    ["one line back (40 px) stays small", { deltaMode: 1, deltaX: 0, deltaY: -1 }, 0],
    ["a page", { deltaMode: 2, deltaX: 0, deltaY: -0.1 }, -1],
    ["50 pixels", pixels(50), 1],
    ["49 pixels", pixels(49), 0],
    ["a classic notch of small pixels", { ...pixels(-4), wheelDeltaY: 120 }, -1],
    ["a legacy value that is no notch", { ...pixels(4), wheelDeltaY: 30 }, 0],
    ["a larger sideways delta", pixels(10, -60), -1],
    ["equal axes take the vertical one", pixels(60, -60), 1],
    ["no movement", pixels(0), 0],
  ])("%s", (_, wheel, step) => {
    expect(new WheelTurns().feed(wheel)).toBe(step);
  });

  it("adds small deltas, turns once on reaching 120, then waits for 180 ms of quiet", () => {
    const wheel = new WheelTurns();
    const steps: number[] = [];
    for (let i = 0; i < 30; i++) {
      steps.push(wheel.feed(pixels(10)));
      vi.advanceTimersByTime(170);
    }
    expect(steps.indexOf(1)).toBe(11);
    expect(steps.filter((s) => s !== 0)).toEqual([1]);
    vi.advanceTimersByTime(10);
    // Quiet long enough: the next gesture starts from nothing.
    const next: number[] = [];
    for (let i = 0; i < 12; i++) next.push(wheel.feed(pixels(-10)));
    expect(next.slice(0, 11).every((s) => s === 0)).toBe(true);
    expect(next[11]).toBe(-1);
  });

  it("lets big deltas turn during a latched gesture and keeps the sum apart from them", () => {
    const wheel = new WheelTurns();
    for (let i = 0; i < 11; i++) wheel.feed(pixels(10));
    expect(wheel.feed(pixels(100))).toBe(1);
    // The sum of 110 is still there: one more small delta completes it.
    expect(wheel.feed(pixels(10))).toBe(1);
    expect(wheel.feed(pixels(100))).toBe(1);
    expect(wheel.feed(pixels(10))).toBe(0);
  });

  it("forgets a partial sum after the quiet time", () => {
    const wheel = new WheelTurns();
    for (let i = 0; i < 11; i++) wheel.feed(pixels(10));
    vi.advanceTimersByTime(180);
    expect(wheel.feed(pixels(10))).toBe(0);
  });
});

describe("wheel zoom factor", () => {
  it.each([
    ["a notch up", pixels(-100), 1.25],
    ["a notch down", pixels(100), 1 / 1.25],
    ["3 lines down, clamped to 100", { deltaMode: 1, deltaX: 0, deltaY: 3 }, 1 / 1.25],
    ["a big pixel delta up, clamped", pixels(-500), 1.25],
    ["a small pinch", pixels(-3), 1.25 ** 0.03],
  ])("%s", (_, wheel, factor) => {
    expect(wheelZoomFactor(wheel, 1.25)).toBeCloseTo(factor, 12);
  });
});

describe("clicks", () => {
  it.each([
    [0, -1],
    [499.9, -1],
    [500, 1],
    [999, 1],
  ])("at x %d of 1000 steps %d", (x, step) => {
    expect(clickStep(x, 1000)).toBe(step);
    expect(clickStep(x, 1000, false)).toBe(step);
    // Right to left the halves swap: the left one goes forward.
    expect(clickStep(x, 1000, true)).toBe(-step);
  });
});

describe("presses on the book area", () => {
  type Event =
    | "press"
    | "press-right"
    | "press-zoomed"
    | "press-no-book"
    | "release"
    | "release-dragging"
    | "release-zoomed"
    | "cancel";
  // What each event gives: down() says whether a drag starts, up() how the press ends.
  const feed = (events: Event[]) => {
    const press = new PagePress();
    return events.map((event) => {
      switch (event) {
        case "press":
          return press.down(0, true, false) ? "drag" : "-";
        case "press-right":
          return press.down(2, true, false) ? "drag" : "-";
        case "press-zoomed":
          return press.down(0, true, true) ? "drag" : "-";
        case "press-no-book":
          return press.down(0, false, false) ? "drag" : "-";
        case "release":
          return press.up(false, false);
        case "release-dragging":
          return press.up(true, true);
        case "release-zoomed":
          return press.up(false, true);
        case "cancel":
          press.cancel();
          return "-";
      }
    });
  };

  it.each<[string, Event[], string[]]>([
    ["a main-button press and release is a click", ["press", "release"], ["-", "click"]],
    ["a click is one release only", ["press", "release", "release"], ["-", "click", "none"]],
    ["a release with no press before it does nothing", ["release"], ["none"]],
    ["other buttons never click", ["press-right", "release"], ["-", "none"]],
    ["without a book nothing clicks", ["press-no-book", "release"], ["-", "none"]],
    ["a press on a zoomed book drags; its release ends the drag", ["press-zoomed", "release-dragging"], ["drag", "end-drag"]],
    ["a press zoomed into before its release turns nothing", ["press", "release-zoomed"], ["-", "none"]],
    ["a cancelled press turns nothing", ["press", "cancel", "release"], ["-", "-", "none"]],
    ["a drag's end drops an unreleased click", ["press", "release-dragging", "release"], ["-", "end-drag", "none"]],
  ])("%s", (_, events, outcomes) => {
    expect(feed(events)).toEqual(outcomes);
  });
});
