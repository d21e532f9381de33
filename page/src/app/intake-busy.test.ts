// @vitest-environment happy-dom
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { BUSY_DELAY_MS, IntakeBusy } from "./intake-busy";

describe("IntakeBusy", () => {
  let busy: IntakeBusy;
  beforeEach(() => {
    vi.useFakeTimers();
    document.body.innerHTML = '<div data-intake-busy hidden>PDF를 찾고 있어요…</div>';
    busy = new IntakeBusy();
  });
  afterEach(() => {
    vi.useRealTimers();
  });

  it("a quick scan never shows", () => {
    const end = busy.begin();
    vi.advanceTimersByTime(BUSY_DELAY_MS - 1);
    end();
    vi.advanceTimersByTime(BUSY_DELAY_MS * 4);
    expect(busy.isShown).toBe(false);
  });

  it("shows while any of overlapping scans runs, and an end called twice counts once", () => {
    const endFirst = busy.begin();
    vi.advanceTimersByTime(BUSY_DELAY_MS);
    expect(busy.isShown).toBe(true);
    const endSecond = busy.begin();
    endFirst();
    endFirst();
    expect(busy.isShown).toBe(true);
    endSecond();
    expect(busy.isShown).toBe(false);
    const endThird = busy.begin();
    expect(busy.isShown).toBe(false);
    vi.advanceTimersByTime(BUSY_DELAY_MS);
    expect(busy.isShown).toBe(true);
    endThird();
    expect(busy.isShown).toBe(false);
  });

  it("needs its element", () => {
    document.body.innerHTML = "";
    expect(() => new IntakeBusy()).toThrow("화면 요소가 없습니다: [data-intake-busy]");
  });
});
