import { describe, expect, it } from "vitest";
import { fitBilevelPixels } from "./bilevel-fit";

/** Packs rows of 0/1 pixels into PDF mask bytes: first pixel in the high bit, rows padded to a byte. */
function pack(rows: number[][]): Uint8Array {
  const width = rows[0].length;
  const rowBytes = (width + 7) >> 3;
  const bytes = new Uint8Array(rowBytes * rows.length);
  rows.forEach((row, y) => row.forEach((bit, x) => (bytes[y * rowBytes + (x >> 3)] |= bit << (7 - (x & 7)))));
  return bytes;
}

/** The slow, plain version: every source pixel counted into the target pixel its centre falls in; the dark share. */
function reference(rows: number[][], inverted: boolean, tw: number, th: number): number[] {
  const [width, height] = [rows[0].length, rows.length];
  const painted = new Array<number>(tw * th).fill(0);
  const area = new Array<number>(tw * th).fill(0);
  for (let y = 0; y < height; y++) {
    for (let x = 0; x < width; x++) {
      const at = Math.floor(((y + 0.5) * th) / height) * tw + Math.floor(((x + 0.5) * tw) / width);
      area[at]++;
      if (rows[y][x] === (inverted ? 1 : 0)) painted[at]++;
    }
  }
  return painted.map((p, i) => Math.round((255 * p) / area[i]));
}

const alphas = (pixels: Uint8ClampedArray) => Array.from(pixels.filter((_, i) => i % 4 === 3));

function randomRows(width: number, height: number, seed: number): number[][] {
  let state = seed;
  const next = () => ((state = (state * 1103515245 + 12345) & 0x7fffffff) >> 16) & 1;
  return Array.from({ length: height }, () => Array.from({ length: width }, next));
}

describe("fitBilevelPixels", () => {
  // Expected: the dark share of each target pixel, the mask's alpha.
  it.each<[string, number[][], boolean, number, number, number[]]>([
    ["zero bits are dark: all zeros is solid", [[0, 0, 0, 0], [0, 0, 0, 0]], false, 2, 1, [255, 255]],
    ["all ones is clear", [[1, 1, 1, 1], [1, 1, 1, 1]], false, 2, 1, [0, 0]],
    ["inverted, the ones are dark", [[1, 1, 0, 0], [1, 1, 0, 0]], true, 2, 1, [255, 0]],
    ["a checkerboard halves to half cover", [[0, 1, 0, 1], [1, 0, 1, 0]], false, 2, 1, [128, 128]],
    ["one painted pixel in a 2 x 2 box is a quarter", [[0, 1, 1, 1], [1, 1, 1, 1]], false, 2, 1, [64, 0]],
  ])("%s", (_name, rows, inverse, tw, th, expected) => {
    const mask = fitBilevelPixels(pack(rows), rows[0].length, rows.length, inverse, { width: tw, height: th }, true);
    expect(alphas(mask)).toEqual(expected);
    // A mask is black ink: only the alpha carries the picture.
    expect(mask.filter((_, i) => i % 4 !== 3).every((v) => v === 0)).toBe(true);
    // An image is opaque grey, as light as the mask is clear.
    const image = fitBilevelPixels(pack(rows), rows[0].length, rows.length, inverse, { width: tw, height: th }, false);
    expect(Array.from(image)).toEqual(expected.flatMap((dark) => [255 - dark, 255 - dark, 255 - dark, 255]));
  });

  it.each([
    // Widths off a byte, odd sizes that halve unevenly, whole bytes under one pixel, and not.
    [13, 9, 7, 5],
    [100, 37, 13, 10],
    [64, 64, 4, 4],
    [61, 33, 31, 17],
    [257, 129, 17, 9],
    [24, 24, 3, 3],
  ])("matches counting each pixel for a %i x %i mask shrunk to %i x %i", (width, height, tw, th) => {
    const rows = randomRows(width, height, width * 31 + height);
    for (const inverse of [false, true]) {
      const pixels = fitBilevelPixels(pack(rows), width, height, inverse, { width: tw, height: th }, true);
      expect(alphas(pixels)).toEqual(reference(rows, inverse, tw, th));
    }
  });

  it("counts bytes missing at the end as ones, as PDF.js reads them", () => {
    const rows = [
      [0, 0, 0, 0, 0, 0, 0, 0, 0, 0],
      [0, 0, 0, 0, 0, 0, 0, 0, 0, 0],
    ];
    const short = pack(rows).subarray(0, 2); // the second row is missing
    expect(alphas(fitBilevelPixels(short, 10, 2, false, { width: 1, height: 2 }, true))).toEqual([255, 0]);
    expect(alphas(fitBilevelPixels(short, 10, 2, true, { width: 1, height: 2 }, true))).toEqual([0, 255]);
  });

  it("ignores the padding bits at the end of each row", () => {
    // Width 3: the five padding bits of each byte are zeros, which would paint if counted.
    const bytes = Uint8Array.of(0b1110_0000, 0b1110_0000);
    expect(alphas(fitBilevelPixels(bytes, 3, 2, false, { width: 1, height: 1 }, true))).toEqual([0]);
  });
});
