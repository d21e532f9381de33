// @vitest-environment happy-dom
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { INPUT_QUIET_MS, ReaderQuiet } from "./reader-quiet";

describe("ReaderQuiet", () => {
  let now = 0;
  let animating = false;
  let renders: Promise<void> = Promise.resolve();
  let root: HTMLElement;
  let field: HTMLInputElement;
  let quiet: ReaderQuiet;

  beforeEach(() => {
    vi.useFakeTimers();
    now = 10_000;
    animating = false;
    renders = Promise.resolve();
    document.body.innerHTML = '<section data-root><input type="search"></section>';
    root = document.querySelector<HTMLElement>("[data-root]")!;
    field = root.querySelector("input")!;
    quiet = new ReaderQuiet({ root, animating: () => animating, rendersSettled: () => renders, now: () => now });
  });
  afterEach(() => vi.useRealTimers());

  /** Whether wait() has resolved after the clock moved on by `ms`. */
  async function resolvedAfter(waiting: Promise<void>, ms: number): Promise<boolean> {
    let done = false;
    void waiting.then(() => (done = true));
    now += ms;
    await vi.advanceTimersByTimeAsync(ms);
    return done;
  }

  it("is quiet at once when nothing happens", async () => {
    expect(await resolvedAfter(quiet.wait(), 0)).toBe(true);
  });

  it("waits for the renders in flight", async () => {
    let settle!: () => void;
    renders = new Promise((resolve) => (settle = resolve));
    const waiting = quiet.wait();
    expect(await resolvedAfter(waiting, 1000)).toBe(false);
    renders = Promise.resolve();
    settle();
    expect(await resolvedAfter(waiting, 0)).toBe(true);
  });

  it("waits while a turn plays", async () => {
    animating = true;
    const waiting = quiet.wait();
    expect(await resolvedAfter(waiting, 500)).toBe(false);
    animating = false;
    expect(await resolvedAfter(waiting, 100)).toBe(true);
  });

  it.each([
    ["a key on the reader", () => window.dispatchEvent(new KeyboardEvent("keydown", { code: "ArrowRight" }))],
    ["a wheel on the reader", () => root.dispatchEvent(new WheelEvent("wheel", { deltaY: 100 }))],
    ["a press on the reader", () => root.dispatchEvent(new Event("pointerdown"))],
  ])("holds back for a moment after %s", async (_what, input) => {
    input();
    const waiting = quiet.wait();
    expect(await resolvedAfter(waiting, INPUT_QUIET_MS - 50)).toBe(false);
    expect(await resolvedAfter(waiting, 60)).toBe(true);
  });

  it("keys typed into a field do not hold it back", async () => {
    field.dispatchEvent(new KeyboardEvent("keydown", { code: "KeyA", bubbles: true }));
    expect(await resolvedAfter(quiet.wait(), 0)).toBe(true);
  });
});
