import { describe, expect, it } from "vitest";
import { keyScroll, LINE_PIXELS, MIN_THUMB, scrollForThumb, thumbPlace, wheelPixels } from "./clipped-scroll";

describe("thumbPlace", () => {
  it.each([
    ["content that fits", { scrollTop: 0, scrollHeight: 500, clientHeight: 500 }, 400, { hidden: true, size: 0, offset: 0 }],
    ["an empty panel", { scrollTop: 0, scrollHeight: 0, clientHeight: 0 }, 400, { hidden: true, size: 0, offset: 0 }],
    ["no track yet", { scrollTop: 0, scrollHeight: 2000, clientHeight: 500 }, 0, { hidden: true, size: 0, offset: 0 }],
    ["at the top", { scrollTop: 0, scrollHeight: 2000, clientHeight: 500 }, 400, { hidden: false, size: 100, offset: 0 }],
    ["half way", { scrollTop: 750, scrollHeight: 2000, clientHeight: 500 }, 400, { hidden: false, size: 100, offset: 150 }],
    ["at the end", { scrollTop: 1500, scrollHeight: 2000, clientHeight: 500 }, 400, { hidden: false, size: 100, offset: 300 }],
    ["past the end", { scrollTop: 9000, scrollHeight: 2000, clientHeight: 500 }, 400, { hidden: false, size: 100, offset: 300 }],
    ["very long content", { scrollTop: 0, scrollHeight: 1e6, clientHeight: 500 }, 400, { hidden: false, size: MIN_THUMB, offset: 0 }],
  ])("%s", (_name, extent, track, expected) => {
    expect(thumbPlace(extent, track)).toEqual(expected);
  });
});

describe("scrollForThumb", () => {
  const extent = { scrollTop: 0, scrollHeight: 2000, clientHeight: 500 };

  it.each([
    [0, 0],
    [150, 750],
    [300, 1500],
    [-40, 0],
    [9000, 1500],
  ])("a thumb at %d shows from %d", (offset, top) => {
    expect(scrollForThumb(offset, extent, 400)).toBe(top);
  });

  it("is the inverse of the thumb's place", () => {
    for (const scrollTop of [0, 123, 777, 1499]) {
      const { offset } = thumbPlace({ ...extent, scrollTop }, 400);
      expect(scrollForThumb(offset, extent, 400)).toBeCloseTo(scrollTop, 6);
    }
  });

  it("scrolls nowhere when nothing overflows", () => {
    expect(scrollForThumb(50, { scrollTop: 0, scrollHeight: 500, clientHeight: 500 }, 400)).toBe(0);
  });
});

describe("wheelPixels", () => {
  it.each([
    ["pixels", { deltaY: 53, deltaMode: 0 }, 53],
    ["lines", { deltaY: -3, deltaMode: 1 }, -3 * LINE_PIXELS],
    ["pages", { deltaY: 1, deltaMode: 2 }, 700],
  ])("%s", (_name, event, expected) => {
    expect(wheelPixels(event, 700)).toBe(expected);
  });
});

describe("keyScroll", () => {
  const key = (code: string, more: Partial<KeyboardEvent> = {}) => ({ code, shiftKey: false, ctrlKey: false, altKey: false, metaKey: false, ...more });

  it.each([
    ["ArrowDown", key("ArrowDown"), false, { by: LINE_PIXELS }],
    ["ArrowUp", key("ArrowUp"), false, { by: -LINE_PIXELS }],
    ["PageDown: a page less a line", key("PageDown"), false, { by: 700 - LINE_PIXELS }],
    ["PageUp", key("PageUp"), false, { by: -(700 - LINE_PIXELS) }],
    ["Space", key("Space"), false, { by: 700 - LINE_PIXELS }],
    ["Shift+Space", key("Space", { shiftKey: true }), false, { by: -(700 - LINE_PIXELS) }],
    ["Space on a button presses it instead", key("Space"), true, null],
    ["PageDown on a button still scrolls", key("PageDown"), true, { by: 700 - LINE_PIXELS }],
    ["Home", key("Home"), false, { to: "start" }],
    ["End", key("End"), false, { to: "end" }],
    ["Ctrl+End is not scrolling", key("End", { ctrlKey: true }), false, null],
    ["Alt+ArrowDown is not scrolling", key("ArrowDown", { altKey: true }), false, null],
    ["a letter", key("KeyJ"), false, null],
  ])("%s", (_name, event, onPressable, expected) => {
    expect(keyScroll(event, 700, onPressable)).toEqual(expected);
  });

  it("moves at least a line in a panel shorter than one", () => {
    expect(keyScroll(key("PageDown"), 10, false)).toEqual({ by: LINE_PIXELS });
  });
});
