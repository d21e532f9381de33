import { describe, expect, it } from "vitest";
import { greyOf, MAX_RECOGNITION_PIXELS, recognitionSize } from "./grey-pixels";

describe("pixels for recognition", () => {
  it.each([
    ["A4 at 300 dpi", 595.28, 841.89, { width: 2480, height: 3507 }],
    ["a small book page at 300 dpi", 360, 576, { width: 1500, height: 2400 }],
    ["a turned page keeps its turned shape", 841.89, 595.28, { width: 3507, height: 2480 }],
    ["no size", 0, 100, { width: 1, height: 1 }],
  ])("%s", (_name, width, height, size) => {
    expect(recognitionSize(width, height)).toEqual(size);
  });

  it.each([
    ["a poster", 2000, 3000],
    ["a long strip", 200, 14000],
    ["a huge sheet", 14400, 14400],
  ])("%s stays within the pixel budget and the host's sides at its own shape", (_name, width, height) => {
    const size = recognitionSize(width, height);
    expect(size.width * size.height).toBeLessThanOrEqual(MAX_RECOGNITION_PIXELS);
    expect(Math.max(size.width, size.height)).toBeLessThanOrEqual(32767);
    expect(size.width / size.height).toBeCloseTo(width / height, 2);
  });

  it("turns RGBA into luma, transparent as white paper", () => {
    const rgba = new Uint8ClampedArray([0, 0, 0, 255, 255, 255, 255, 255, 255, 0, 0, 255, 0, 0, 0, 0, 0, 0, 0, 128]);
    expect([...greyOf(rgba, 5)]).toEqual([0, 255, 76, 255, 127]);
    // A strip of a page goes into the page's array at its row, the rest untouched.
    const page = new Uint8Array(9).fill(9);
    expect(greyOf(rgba, 5, page, 3)).toBe(page);
    expect([...page]).toEqual([9, 9, 9, 0, 255, 76, 255, 127, 9]);
  });
});
