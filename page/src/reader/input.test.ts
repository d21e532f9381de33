import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { clickStep, readerKeyAction, WheelTurns, wheelZoomFactor, type WheelLike } from "./input";

const key = (code: string, mods: { ctrl?: boolean; meta?: boolean } = {}) => ({
  code,
  ctrlKey: mods.ctrl ?? false,
  metaKey: mods.meta ?? false,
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
  ])("%s with %o", (code, mods, action) => {
    expect(readerKeyAction(key(code, mods))).toEqual(action);
  });

  it.each([
    // With Ctrl or Meta only the zoom keys and Ctrl+Meta+F count: the page keeps Ctrl+O and friends.
    ["ArrowRight", { ctrl: true }],
    ["Space", { meta: true }],
    ["KeyO", { ctrl: true }],
    ["KeyF", { ctrl: true }],
    ["KeyF", { meta: true }],
    ["F11", { ctrl: true }],
    ["Home", { meta: true }],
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

  it("matches whatever Shift and Alt are (they are not even looked at)", () => {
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
  });
});
