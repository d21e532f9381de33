// Where a stretch of a text run stands on the page as drawn: the run's text
// transform into the rotated viewport, as PDF.js places its own text layer.
// Boxes are fractions of the drawn page, so they fit a picture of any size.
import type { TextRange } from "../shared/text-match";
import { runPieces, type JoinedText, type PageFrame, type RunPiece, type TextRun } from "./page-text";
import { multiply, type Matrix } from "./matrix";

/** A box as fractions of the page's width and height, from its top left corner. */
export interface PageBox {
  left: number;
  top: number;
  width: number;
  height: number;
}

function apply(m: Matrix, x: number, y: number): [number, number] {
  return [x * m[0] + y * m[2] + m[4], x * m[1] + y * m[3] + m[5]];
}

/** The width of a text in some unit, for the position of a stretch inside a run. */
export type MeasureText = (text: string, fontFamily: string) => number;

/** Without a measure every character is as wide as any other. */
export const countCharacters: MeasureText = (text) => text.length;

/** Where [from, to) of the run lies along it, as fractions of its advance. */
function stretch(run: TextRun, from: number, to: number, measure: MeasureText): [number, number] {
  const whole = measure(run.text, run.fontFamily);
  if (!(whole > 0)) return [from / Math.max(1, run.text.length), to / Math.max(1, run.text.length)];
  const start = from === 0 ? 0 : measure(run.text.slice(0, from), run.fontFamily) / whole;
  const end = to >= run.text.length ? 1 : measure(run.text.slice(0, to), run.fontFamily) / whole;
  return [Math.min(1, start), Math.min(1, Math.max(start, end))];
}

/** The box of [from, to) of one run on the drawn page; null for a run with no extent. */
export function pieceBox(frame: PageFrame, run: TextRun, piece: Pick<RunPiece, "from" | "to">, measure: MeasureText = countCharacters): PageBox | null {
  const [a, b, c, d] = run.transform;
  // Text space has the font size folded in: one unit across is the run's x scale, one unit up its font size.
  const xScale = Math.hypot(a, b);
  const yScale = Math.hypot(c, d);
  if (!(xScale > 0) || !(yScale > 0) || !(run.width > 0) || !(frame.width > 0) || !(frame.height > 0)) return null;
  const [start, end] = stretch(run, piece.from, piece.to, measure);
  const onPage = multiply(frame.transform, run.transform);
  // Corners in text space: along the baseline and from descent to ascent, or down a vertical column.
  const corners = run.vertical
    ? [-0.5, 0.5].flatMap((x) => [start, end].map((t) => [x, (-t * run.width) / yScale]))
    : [start, end].flatMap((t) => [run.descent, run.ascent].map((y) => [(t * run.width) / xScale, y]));
  let minX = Infinity;
  let minY = Infinity;
  let maxX = -Infinity;
  let maxY = -Infinity;
  for (const [x, y] of corners) {
    const point = apply(onPage, x, y);
    minX = Math.min(minX, point[0]);
    maxX = Math.max(maxX, point[0]);
    minY = Math.min(minY, point[1]);
    maxY = Math.max(maxY, point[1]);
  }
  if (![minX, minY, maxX, maxY].every(Number.isFinite)) return null;
  return { left: minX / frame.width, top: minY / frame.height, width: (maxX - minX) / frame.width, height: (maxY - minY) / frame.height };
}

function union(a: PageBox, b: PageBox): PageBox {
  const left = Math.min(a.left, b.left);
  const top = Math.min(a.top, b.top);
  return {
    left,
    top,
    width: Math.max(a.left + a.width, b.left + b.width) - left,
    height: Math.max(a.top + a.height, b.top + b.height) - top,
  };
}

/**
 * The boxes of one stretch [start, end) of the page's joined text: one box per
 * line it covers, the pieces of runs on the same line joined. Blank pieces
 * (spaces set as runs of their own) only bridge the pieces around them.
 */
export function rangeBoxes(
  frame: PageFrame,
  runs: readonly TextRun[],
  joined: JoinedText,
  range: TextRange,
  measure: MeasureText = countCharacters,
): PageBox[] {
  const boxes: PageBox[] = [];
  let lineBox: PageBox | null = null;
  for (const piece of runPieces(runs, joined, range.start, range.end)) {
    const run = runs[piece.run];
    const box = run.text.slice(piece.from, piece.to).trim() === "" ? null : pieceBox(frame, run, piece, measure);
    if (box) lineBox = lineBox ? union(lineBox, box) : box;
    if (run.endsLine && lineBox) {
      boxes.push(lineBox);
      lineBox = null;
    }
  }
  if (lineBox) boxes.push(lineBox);
  return boxes;
}
