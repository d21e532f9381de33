import { describe, expect, it } from "vitest";
import type { OcrPageText, OcrWord } from "../shared/commands";
import { findMatches, foldText, prepareQuery } from "../shared/text-match";
import { joinRuns } from "./page-text";
import { recognisedPageText } from "./recognised-text";
import { rangeBoxes } from "./text-boxes";

const word = (text: string, x: number, y: number, w: number, h: number): OcrWord => ({ text, x, y, w, h, conf: 90 });
/** Recognised at 2000 × 3000 pixels; the page drawn at scale 1 is 400 × 600. */
const page = (words: OcrWord[]): OcrPageText => ({ page: 1, width: 2000, height: 3000, words });
const FRAME = { width: 400, height: 600 };

function find(text: ReturnType<typeof recognisedPageText>, query: string, ignoreSpaces = false) {
  const joined = joinRuns(text.runs);
  const ranges = findMatches(foldText(joined.text), prepareQuery(query, ignoreSpaces)!);
  return ranges.map((range) => rangeBoxes(text.frame, text.runs, joined, range));
}

describe("recognised words as page text", () => {
  it("puts each word's box where it was found, as a share of the page", () => {
    const text = recognisedPageText(page([word("Leafwend", 200, 300, 500, 60), word("reader", 760, 310, 300, 50)]), FRAME);
    expect(find(text, "leafwend")).toEqual([[{ left: 0.1, top: 0.1, width: 0.25, height: 0.02 }]]);
    const [[box]] = find(text, "reader");
    expect(box.left).toBeCloseTo(0.38, 9);
    expect(box.top).toBeCloseTo(310 / 3000, 9);
    expect(box.width).toBeCloseTo(0.15, 9);
    expect(box.height).toBeCloseTo(50 / 3000, 9);
  });

  it("keeps the words of a line apart by a space and lines apart by a line break", () => {
    const text = recognisedPageText(
      page([
        word("one", 100, 100, 200, 50),
        word("two", 350, 110, 200, 50),
        word("three", 100, 200, 300, 50),
        word("four", 500, 400, 200, 50),
        word("five", 100, 410, 200, 50),
      ]),
      FRAME,
    );
    expect(joinRuns(text.runs).text).toBe("one two\nthree\nfour\nfive\n");
    expect(text.runs.filter((run) => run.text === " ").every((run) => run.width === 0)).toBe(true);
  });

  it("finds a word split into syllables with spaces ignored, one box over its line", () => {
    const text = recognisedPageText(page([word("사", 100, 100, 60, 60), word("람", 170, 100, 60, 60), word("의", 240, 102, 60, 58)]), FRAME);
    expect(find(text, "사람의")).toEqual([]);
    const [[box]] = find(text, "사람의", true);
    expect(box.left).toBeCloseTo(0.05, 9);
    expect(box.width).toBeCloseTo(0.1, 9);
    expect(box.top).toBeCloseTo(100 / 3000, 9);
    expect(box.height).toBeCloseTo(60 / 3000, 9);
  });

  it("gives no runs for blank or empty words, or a page without a size", () => {
    expect(recognisedPageText(page([word(" ", 0, 0, 10, 10), word("x", 0, 0, 0, 10)]), FRAME).runs).toEqual([]);
    expect(recognisedPageText({ ...page([word("a", 0, 0, 10, 10)]), width: 0 }, FRAME).runs).toEqual([]);
  });
});
