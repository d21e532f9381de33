import { describe, expect, it } from "vitest";
import { boxFromStored, findContentBox, spreadCrops, type Pixels, type TrimBox } from "./trim-box";

type Colour = readonly [number, number, number];
const WHITE: Colour = [255, 255, 255];
const INK: Colour = [20, 20, 20];

/** A small copy of a page: paper, blocks of ink, optional noise of ±amount per channel (seeded). */
function page(width: number, height: number, paper: Colour, blocks: [number, number, number, number, Colour?][] = [], noise = 0): Pixels {
  const data = new Uint8ClampedArray(width * height * 4);
  let seed = 7;
  const random = () => ((seed = (seed * 1103515245 + 12345) >>> 0) / 2 ** 32) * 2 - 1;
  const paint = (p: number, colour: Colour) => {
    data[p * 4] = colour[0];
    data[p * 4 + 1] = colour[1];
    data[p * 4 + 2] = colour[2];
    data[p * 4 + 3] = 255;
  };
  for (let p = 0; p < width * height; p++) paint(p, paper);
  for (const [x, y, w, h, colour = INK] of blocks) {
    for (let row = y; row < y + h; row++) for (let col = x; col < x + w; col++) paint(row * width + col, colour);
  }
  if (noise > 0) for (let i = 0; i < data.length; i++) if (i % 4 !== 3) data[i] += random() * noise;
  return { width, height, data };
}

/** The box in pixels of the small copy, to compare with the blocks drawn. */
function inPixels(box: TrimBox | null, width: number, height: number) {
  if (box === null) return null;
  return { left: box.left * width, top: box.top * height, right: (box.left + box.width) * width, bottom: (box.top + box.height) * height };
}

// Text block from (40, 50) to (160, 250) on a 200 × 300 page; the kept margin is 1.5 % of 300 = 4.5 px.
const TEXT: [number, number, number, number] = [40, 50, 120, 200];
const AROUND_TEXT = { left: 35.5, top: 45.5, right: 164.5, bottom: 254.5 };

describe("findContentBox", () => {
  it.each<[string, Pixels]>([
    ["white paper", page(200, 300, WHITE, [TEXT])],
    ["yellowed paper", page(200, 300, [236, 222, 180], [TEXT])],
    ["grey paper with noise", page(200, 300, [170, 170, 170], [TEXT], 20)],
    ["dust specks of three pixels in the margins", page(200, 300, WHITE, [TEXT, [5, 5, 1, 3], [190, 280, 3, 1], [8, 290, 1, 1]])],
    ["a scanner shadow down the outer edge", page(200, 300, WHITE, [TEXT, [0, 0, 6, 300, [60, 60, 60]]])],
    ["a dark edge over half the border", page(200, 300, WHITE, [TEXT, [0, 0, 200, 8, [30, 30, 30]], [0, 292, 200, 8, [30, 30, 30]]])],
  ])("finds the text with a thin margin on %s", (_, pixels) => {
    const box = inPixels(findContentBox(pixels), 200, 300)!;
    for (const side of ["left", "top", "right", "bottom"] as const) expect(box[side]).toBeCloseTo(AROUND_TEXT[side], 0);
  });

  it("keeps coloured ink that differs from the paper only in hue", () => {
    const box = inPixels(findContentBox(page(200, 300, [200, 200, 200], [[60, 60, 80, 100, [200, 40, 40]]])), 200, 300)!;
    expect(box.left).toBeCloseTo(55.5, 0);
    expect(box.bottom).toBeCloseTo(164.5, 0);
  });

  it("treats odd and even pages apart: margins that alternate give boxes that alternate", () => {
    const odd = findContentBox(page(200, 300, WHITE, [[20, 40, 120, 220]]))!;
    const even = findContentBox(page(200, 300, WHITE, [[60, 40, 120, 220]]))!;
    expect(odd.left).toBeLessThan(even.left);
    expect(odd.left + odd.width).toBeLessThan(even.left + even.width);
    expect(odd.width).toBeCloseTo(even.width, 3);
  });

  it.each<[string, Pixels]>([
    ["a blank page", page(200, 300, WHITE)],
    ["a blank page with specks", page(200, 300, WHITE, [[50, 50, 1, 1], [120, 200, 2, 1]])],
    ["an all-black page", page(200, 300, [0, 0, 0])],
    ["a picture to the edges", page(200, 300, WHITE, [[0, 0, 200, 300, [90, 120, 160]]])],
    ["a noisy photograph", page(200, 300, [128, 128, 128], [], 255)],
    ["a page one pixel wide", page(1, 300, WHITE, [[0, 10, 1, 200]])],
    ["a page one pixel high", page(300, 1, WHITE, [[10, 0, 200, 1]])],
    ["a line of text under a fifth of the page high", page(200, 300, WHITE, [[40, 140, 120, 20]])],
    ["a column under a fifth of the page wide", page(200, 300, WHITE, [[90, 40, 10, 220]])],
  ])("leaves %s whole", (_, pixels) => {
    expect(findContentBox(pixels)).toBeNull();
  });

  it("gives boxes inside the page, at least a fifth of it either way, for any block", () => {
    for (let i = 0; i < 80; i++) {
      const x = (i * 37) % 190;
      const y = (i * 53) % 290;
      const w = 1 + ((i * 29) % (200 - x));
      const h = 1 + ((i * 31) % (300 - y));
      const box = findContentBox(page(200, 300, WHITE, [[x, y, w, h]]));
      if (box === null) continue;
      expect(box.left).toBeGreaterThanOrEqual(0);
      expect(box.top).toBeGreaterThanOrEqual(0);
      expect(box.left + box.width).toBeLessThanOrEqual(1.0001);
      expect(box.top + box.height).toBeLessThanOrEqual(1.0001);
      expect(box.width).toBeGreaterThanOrEqual(0.2);
      expect(box.height).toBeGreaterThanOrEqual(0.2);
    }
  });
});

describe("spreadCrops", () => {
  const a: TrimBox = { left: 0.1, top: 0.1, width: 0.7, height: 0.7 };
  const b: TrimBox = { left: 0.2, top: 0.15, width: 0.6, height: 0.8 };

  it.each<[string, (TrimBox | null)[], (TrimBox | null)[]]>([
    ["two boxes: one height spanning both, each its own width", [a, b], [
      { left: 0.1, top: 0.1, width: 0.7, height: 0.85 },
      { left: 0.2, top: 0.1, width: 0.6, height: 0.85 },
    ]],
    ["one page whole: both full height", [a, null], [
      { left: 0.1, top: 0, width: 0.7, height: 1 },
      { left: 0, top: 0, width: 1, height: 1 },
    ]],
    ["a page alone", [b], [b]],
    ["neither trimmed", [null, null], [null, null]],
  ])("%s", (_, boxes, expected) => {
    expect(spreadCrops(boxes)).toEqual(expected);
  });
});

describe("boxFromStored", () => {
  it.each<[unknown, TrimBox | null | undefined]>([
    [null, null],
    [[0.1, 0.2, 0.5, 0.6], { left: 0.1, top: 0.2, width: 0.5, height: 0.6 }],
    [[0, 0, 1, 1], { left: 0, top: 0, width: 1, height: 1 }],
    [[0.6, 0, 0.5, 1], undefined],
    [[0, 0, 0, 1], undefined],
    [[-0.1, 0, 0.5, 1], undefined],
    [[0, 0, 1], undefined],
    [["0", 0, 1, 1], undefined],
    [{ left: 0 }, undefined],
    [undefined, undefined],
  ])("%j", (stored, expected) => {
    expect(boxFromStored(stored)).toEqual(expected);
  });
});
