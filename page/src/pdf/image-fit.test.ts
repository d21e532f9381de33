import { describe, expect, it } from "vitest";
import { fittedSize, halvingsTo, pixelsPerUnit } from "./image-fit";

// A 2480 x 3508 scan filling an A4 page (595 x 842 units).
const A4 = [595, 0, 0, 842, 0, 0];
const SCAN = [2480, 3508] as const;

describe("fittedSize", () => {
  it.each<[string, number[], number, number, number, { width: number; height: number } | null]>([
    ["a page scan drawn 1600 px tall is halved once, as PDF.js would", A4, 1600 / 842, ...SCAN, { width: 1240, height: 1754 }],
    ["a page scan drawn 800 px tall is halved twice", A4, 800 / 842, ...SCAN, { width: 620, height: 877 }],
    ["each side is halved on its own, as PDF.js does", [700, 0, 0, 842, 0, 0], 1600 / 842, ...SCAN, { width: 2480, height: 1754 }],
    ["a scan shrunk less than half keeps every pixel", A4, 2000 / 842, ...SCAN, null],
    ["a zoom beyond the scan's own pixels keeps it whole", A4, 4000 / 842, ...SCAN, null],
    ["a scan drawn at twice the page's size (cropped) keeps the pixels it covers", [1190, 0, 0, 1684, -300, -400], 1600 / 842, ...SCAN, null],
    ["a flipped placement is measured by its size", [-595, 0, 0, -842, 595, 842], 800 / 842, ...SCAN, { width: 620, height: 877 }],
    ["a sideways placement is halved by the side it covers less", [0, 842, -595, 0, 595, 0], 800 / 842, ...SCAN, { width: 1240, height: 1754 }],
    ["a skewed placement is halved by both sides alike", [595, 10, 0, 842, 0, 0], 800 / 842, ...SCAN, { width: 620, height: 877 }],
    ["a turned placement that covers its pixels keeps it whole", [0, 842, -595, 0, 595, 0], 4000 / 842, ...SCAN, null],
    ["a flattened turned placement keeps it whole", [1, 1, 2, 2, 0, 0], 1, ...SCAN, null],
    ["no render in flight keeps it whole", A4, 0, ...SCAN, null],
    ["an unusable scale keeps it whole", A4, Number.NaN, ...SCAN, null],
    ["a flattened placement keeps it whole", [595, 0, 0, 0, 0, 0], 1, ...SCAN, null],
    ["a small image on the page is halved by its own size", [100, 0, 0, 50, 10, 10], 1600 / 842, 400, 200, { width: 200, height: 100 }],
  ])("%s", (_name, ctm, scale, width, height, expected) => {
    expect(fittedSize(ctm, scale, width, height)).toEqual(expected);
  });

  it("never gives fewer pixels than the image covers on either side", () => {
    for (const height of [97, 300, 800, 877, 878, 1234, 1600, 1755, 2200, 3000]) {
      const scale = height / 842;
      const size = fittedSize(A4, scale, ...SCAN) ?? { width: SCAN[0], height: SCAN[1] };
      expect(size.width).toBeGreaterThanOrEqual(595 * scale);
      expect(size.height).toBeGreaterThanOrEqual(842 * scale);
      // And never more than twice: that much PDF.js would have halved itself.
      if (size.height < SCAN[1]) expect(size.height).toBeLessThanOrEqual(2 * 842 * scale);
    }
  });
});

/**
 * PDF.js's own measure of an image before it draws it (_scaleImage): the
 * lengths of the inverse drawing transform's columns, for the page turned by
 * `turns` quarter turns, and its halving steps.
 */
function pdfjsHalved(ctm: number[], scale: number, width: number, height: number, turns: 0 | 1): { width: number; height: number } {
  const [a, b, c, d] = ctm;
  // Viewport (scale, y flipped, turned) times the placement times the unit square's scale 1/width, -1/height.
  const view = turns === 0 ? [scale, 0, 0, -scale] : [0, scale, scale, 0];
  const times = (m: number[], n: number[]) => [m[0] * n[0] + m[2] * n[1], m[1] * n[0] + m[3] * n[1], m[0] * n[2] + m[2] * n[3], m[1] * n[2] + m[3] * n[3]];
  const t = times(times(view, [a, b, c, d]), [1 / width, 0, 0, -1 / height]);
  const det = t[0] * t[3] - t[1] * t[2];
  const inverse = [t[3] / det, -t[1] / det, -t[2] / det, t[0] / det];
  let ws = Math.max(Math.hypot(inverse[0], inverse[1]), 1);
  let hs = Math.max(Math.hypot(inverse[2], inverse[3]), 1);
  let [w, h] = [width, height];
  while ((ws > 2 && w > 1) || (hs > 2 && h > 1)) {
    if (ws > 2 && w > 1) {
      const half = Math.ceil(w / 2);
      ws /= w / half;
      w = half;
    }
    if (hs > 2 && h > 1) {
      const half = Math.ceil(h / 2);
      hs /= h / half;
      h = half;
    }
  }
  return { width: w, height: h };
}

describe("fittedSize against PDF.js's own measure", () => {
  it("never goes below what PDF.js halves a turned or skewed image to, on a page turned either way", () => {
    const [width, height] = [2980, 2977];
    for (let degrees = 5; degrees < 360; degrees += 20) {
      const r = (degrees * Math.PI) / 180;
      for (const [sx, sy, skew] of [[300, 280, 0], [150, 300, 40], [500, 120, -60]]) {
        const ctm = [sx * Math.cos(r) + skew * Math.sin(r), sx * Math.sin(r), -sy * Math.sin(r), sy * Math.cos(r), 0, 0];
        for (const scale of [0.3, 0.53, 1.3, 2.5]) {
          const fitted = fittedSize(ctm, scale, width, height) ?? { width, height };
          for (const turns of [0, 1] as const) {
            const own = pdfjsHalved(ctm, scale, width, height, turns);
            expect(fitted.width).toBeGreaterThanOrEqual(own.width);
            expect(fitted.height).toBeGreaterThanOrEqual(own.height);
          }
        }
      }
    }
  });

  it("matches PDF.js's own halving on an upright page for an image turned a quarter", () => {
    // Square pixels: both columns measure the same, so nothing is left for PDF.js to halve.
    const ctm = [0, 300, -300, 0, 300, 0];
    expect(fittedSize(ctm, 0.53, 2980, 2980)).toEqual(pdfjsHalved(ctm, 0.53, 2980, 2980, 0));
  });
});

describe("halvingsTo", () => {
  it.each<[string, [number, number], [number, number], number]>([
    ["a page scan fitted once is halved once", [2480, 3508], [1240, 1754], 1],
    ["fitted twice, twice", [2480, 3508], [620, 877], 2],
    ["odd sides round up, as the fit does", [2481, 3509], [621, 878], 2],
    ["a side fitted less limits both: the decode halves both alike", [2480, 3508], [2480, 1754], 0],
    ["and the other way round", [2480, 3508], [620, 1754], 1],
    ["a whole image is not halved", [2480, 3508], [2480, 3508], 0],
    ["a one-pixel side is never halved away", [1, 4096], [1, 1], 0],
  ])("%s", (_name, [width, height], [fittedWidth, fittedHeight], expected) => {
    expect(halvingsTo({ width, height }, { width: fittedWidth, height: fittedHeight })).toBe(expected);
  });

  it("agrees with the fit on a page scan drawn at any height", () => {
    for (const height of [97, 300, 800, 877, 878, 1234, 1600, 1755, 2200, 3000]) {
      const fitted = fittedSize(A4, height / 842, ...SCAN) ?? { width: SCAN[0], height: SCAN[1] };
      const halvings = halvingsTo({ width: SCAN[0], height: SCAN[1] }, fitted);
      expect(Math.ceil(SCAN[1] / 2 ** halvings)).toBe(fitted.height);
    }
  });
});

describe("pixelsPerUnit", () => {
  it.each([
    ["upright", [2, 0, 0, -2, 0, 1684], 2],
    ["turned a quarter", [0, 2, 2, 0, 0, 0], 2],
    ["stretched", [1.5, 0, 0, -2.5, 0, 0], 2.5],
  ])("reads the scale of a %s viewport", (_name, transform, scale) => {
    expect(pixelsPerUnit(transform)).toBeCloseTo(scale);
  });
});
