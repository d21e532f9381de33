import { describe, expect, it } from "vitest";
import { joinRuns, runPieces, type PageFrame, type TextRun } from "./page-text";
import { pieceBox, rangeBoxes, type MeasureText } from "./text-boxes";

// A 600 × 800 point page; the viewport transforms PDF.js makes at scale 1 for each rotation.
const W = 600;
const H = 800;
const FRAMES: Record<number, PageFrame> = {
  0: { transform: [1, 0, 0, -1, 0, H], width: W, height: H },
  90: { transform: [0, 1, 1, 0, 0, 0], width: H, height: W },
  180: { transform: [-1, 0, 0, 1, W, 0], width: W, height: H },
  270: { transform: [0, -1, -1, 0, H, W], width: H, height: W },
};

/** "Hello" at (100, 700), 20 points, 50 points wide, ascent 0.8, descent −0.2. */
const hello = (overrides: Partial<TextRun> = {}): TextRun => ({
  text: "Hello",
  transform: [20, 0, 0, 20, 100, 700],
  width: 50,
  ascent: 0.8,
  descent: -0.2,
  vertical: false,
  fontFamily: "serif",
  endsLine: false,
  ...overrides,
});

/** Boxes in points of the drawn page, for reading the table. */
function inPoints(rotation: number, box: { left: number; top: number; width: number; height: number } | null) {
  const frame = FRAMES[rotation];
  if (!box) return null;
  const round = (x: number) => Math.round(x * 1000) / 1000;
  return [box.left * frame.width, box.top * frame.height, box.width * frame.width, box.height * frame.height].map(round);
}

describe("pieceBox", () => {
  // The word spans x 100..150 and y 696..716 in user space (baseline 700, 4 below, 16 above).
  it.each([
    [0, [100, 84, 50, 20]],
    [90, [696, 100, 20, 50]],
    [180, [450, 696, 50, 20]],
    [270, [84, 450, 20, 50]],
  ])("the whole run on a page turned %i°: [left, top, width, height] %j", (rotation, expected) => {
    expect(inPoints(rotation, pieceBox(FRAMES[rotation], hello(), { from: 0, to: 5 }))).toEqual(expected);
  });

  it.each([
    // "ell": characters 1..4 of 5, so x 110..140.
    [0, [110, 84, 30, 20]],
    [90, [696, 110, 20, 30]],
    [180, [460, 696, 30, 20]],
    [270, [84, 460, 20, 30]],
  ])("a stretch inside the run on a page turned %i°: %j", (rotation, expected) => {
    expect(inPoints(rotation, pieceBox(FRAMES[rotation], hello(), { from: 1, to: 4 }))).toEqual(expected);
  });

  it("text set turned inside an upright page: a run going up the page", () => {
    // Rotated 90° counter-clockwise: the baseline runs up from (100, 300).
    const run = hello({ transform: [0, 20, -20, 0, 100, 300] });
    expect(inPoints(0, pieceBox(FRAMES[0], run, { from: 0, to: 5 }))).toEqual([84, 450, 20, 50]);
  });

  it("a measure places the stretch by the widths of what comes before it", () => {
    // "H" as wide as four other letters: "ello" then takes the last half.
    const measure: MeasureText = (text) => [...text].reduce((sum, c) => sum + (c === "H" ? 4 : 1), 0);
    expect(inPoints(0, pieceBox(FRAMES[0], hello(), { from: 1, to: 5 }, measure))).toEqual([125, 84, 25, 20]);
  });

  it("vertical text runs down its column, centred on it", () => {
    const run = hello({ vertical: true, transform: [20, 0, 0, 20, 300, 700], width: 100 });
    expect(inPoints(0, pieceBox(FRAMES[0], run, { from: 0, to: 5 }))).toEqual([290, 100, 20, 100]);
  });

  it.each([
    ["no width", hello({ width: 0 })],
    ["no size", hello({ transform: [0, 0, 0, 0, 100, 700] })],
    ["not a number", hello({ transform: [NaN, 0, 0, 20, 100, 700] })],
  ])("a run with %s has no box", (_what, run) => {
    expect(pieceBox(FRAMES[0], run, { from: 0, to: 5 })).toBeNull();
  });
});

describe("joined runs and their pieces", () => {
  const runs = [
    hello({ text: "free", endsLine: false }),
    hello({ text: " ", endsLine: false }),
    hello({ text: "cul-", endsLine: true }),
    hello({ text: "ture of", endsLine: true }),
  ];
  const joined = joinRuns(runs);

  it("joins the runs with a line break after each line", () => {
    expect(joined.text).toBe("free cul-\nture of\n");
    expect([...joined.starts]).toEqual([0, 4, 5, 10, 18]);
  });

  it.each([
    ["within one run", 1, 3, [{ run: 0, from: 1, to: 3 }]],
    ["across runs and a line break", 2, 14, [{ run: 0, from: 2, to: 4 }, { run: 1, from: 0, to: 1 }, { run: 2, from: 0, to: 4 }, { run: 3, from: 0, to: 4 }]],
    ["only the line break", 9, 10, []],
    ["the last run to its end", 10, 18, [{ run: 3, from: 0, to: 7 }]],
  ])("%s", (_what, start, end, expected) => {
    expect(runPieces(runs, joined, start, end)).toEqual(expected);
  });
});

describe("rangeBoxes", () => {
  // Two lines at 20 points: "free" + " " + "cul-" on the first, "ture of" on the second.
  const line = (text: string, x: number, y: number, endsLine: boolean): TextRun =>
    hello({ text, transform: [20, 0, 0, 20, x, y], width: 10 * text.length, endsLine });
  const runs = [line("free", 100, 700, false), line(" ", 140, 700, false), line("cul-", 150, 700, true), line("ture of", 100, 670, true)];
  const joined = joinRuns(runs);

  it("gives one box per line, the runs of a line joined, spaces bridging", () => {
    const boxes = rangeBoxes(FRAMES[0], runs, joined, { start: 0, end: 14 }).map((box) => inPoints(0, box));
    expect(boxes).toEqual([
      [100, 84, 90, 20],
      [100, 114, 40, 20],
    ]);
  });

  it("a stretch of spaces alone has no box", () => {
    expect(rangeBoxes(FRAMES[0], runs, joined, { start: 4, end: 5 })).toEqual([]);
  });
});
