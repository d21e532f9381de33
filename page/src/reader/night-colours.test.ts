import { describe, expect, it } from "vitest";
import { NIGHT_INVERT, nightColour, nightPixels, type Rgb } from "./night-colours";

/** Relative luminance of sRGB values, as the filter's own weights have it. */
const luma = ([r, g, b]: Rgb) => 0.2126 * r + 0.7152 * g + 0.0722 * b;

/** Hue in degrees; undefined for greys. */
function hue([r, g, b]: Rgb): number | undefined {
  const max = Math.max(r, g, b);
  const min = Math.min(r, g, b);
  if (max - min < 0.02) return undefined;
  const d = max - min;
  const h = max === r ? ((g - b) / d) % 6 : max === g ? (b - r) / d + 2 : (r - g) / d + 4;
  return (h * 60 + 360) % 360;
}

const hueDistance = (a: number, b: number) => Math.min(Math.abs(a - b), 360 - Math.abs(a - b));

const COLOURS: [string, Rgb][] = [
  ["white paper", [1, 1, 1]],
  ["yellowed paper", [0.93, 0.87, 0.7]],
  ["black ink", [0, 0, 0]],
  ["mid grey", [0.5, 0.5, 0.5]],
  ["red", [1, 0, 0]],
  ["dark red", [0.6, 0.1, 0.1]],
  ["green", [0, 1, 0]],
  ["blue", [0, 0, 1]],
  ["navy", [0.1, 0.1, 0.45]],
  ["yellow", [1, 1, 0]],
  ["sky blue", [0.5, 0.75, 1]],
  ["orange", [0.95, 0.55, 0.1]],
];

describe("nightColour", () => {
  it("puts paper near the reader's dark background and ink a soft white", () => {
    const paper = nightColour([1, 1, 1]);
    const ink = nightColour([0, 0, 0]);
    for (const channel of paper) expect(channel).toBeCloseTo(1 - NIGHT_INVERT, 3);
    for (const channel of ink) expect(channel).toBeCloseTo(NIGHT_INVERT, 3);
  });

  it.each(COLOURS)("turns over the lightness of %s", (_, colour) => {
    const expected = 1 - NIGHT_INVERT + (2 * NIGHT_INVERT - 1) * (1 - luma(colour));
    expect(Math.abs(luma(nightColour(colour)) - expected)).toBeLessThan(0.1);
  });

  it.each(COLOURS)("keeps the hue of %s", (_, colour) => {
    const before = hue(colour);
    const after = hue(nightColour(colour));
    if (before === undefined) expect(after).toBeUndefined();
    else expect(hueDistance(before, after!)).toBeLessThan(12);
  });

  it("keeps lighter before darker the other way round", () => {
    const greys = Array.from({ length: 11 }, (_, i) => luma(nightColour([i / 10, i / 10, i / 10])));
    for (let i = 1; i < greys.length; i++) expect(greys[i]).toBeLessThan(greys[i - 1]);
  });
});

describe("nightPixels", () => {
  it("does to pixels what the filter does to colours, alpha untouched", () => {
    const data = new Uint8ClampedArray(COLOURS.flatMap(([, [r, g, b]]) => [r * 255, g * 255, b * 255, 200]));
    nightPixels(data);
    COLOURS.forEach(([, colour], i) => {
      const expected = nightColour(colour).map((value) => value * 255);
      for (let c = 0; c < 3; c++) expect(Math.abs(data[i * 4 + c] - expected[c])).toBeLessThanOrEqual(1);
      expect(data[i * 4 + 3]).toBe(200);
    });
  });
});
