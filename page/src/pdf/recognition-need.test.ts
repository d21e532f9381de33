import { describe, expect, it } from "vitest";
import type { TextRun } from "./page-text";
import { hasLittleText, largestImageCover, type ImageOps, type OperatorList } from "./recognition-need";

const OPS: ImageOps = { save: 1, restore: 2, transform: 3, paintFormXObjectBegin: 4, paintFormXObjectEnd: 5, images: [6, 7] };
const [SAVE, RESTORE, TRANSFORM, FORM, FORM_END, IMAGE, MASK] = [1, 2, 3, 4, 5, 6, 7];
const PATH = 9;
/** A US Letter page: 612 × 792. */
const VIEW = [0, 0, 612, 792];

function list(...ops: [number, unknown[] | null][]): OperatorList {
  return { fnArray: ops.map(([fn]) => fn), argsArray: ops.map(([, args]) => args) };
}

const run = (text: string) => ({ text }) as TextRun;

describe("a page's need of recognition", () => {
  it.each([
    ["no runs", [], true],
    ["a page number", ["12"], true],
    ["blank runs", ["   ", "\n", "\t"], true],
    ["fifteen letters over runs", ["abcde", "fghij", " klmno "], true],
    ["sixteen letters", ["abcdefgh", "ijklmnop"], false],
    ["a line of Hangul", ["글자 인식이 필요 없는 한국어 본문 한 줄"], false],
  ])("%s: little text is %s", (_name, texts, little) => {
    expect(hasLittleText(texts.map(run))).toBe(little);
  });

  it.each([
    ["a scan over the whole page", list([SAVE, null], [TRANSFORM, [612, 0, 0, 792, 0, 0]], [IMAGE, ["img"]], [RESTORE, null]), 1],
    ["a mask over the whole page", list([TRANSFORM, [612, 0, 0, 792, 0, 0]], [MASK, ["img"]]), 1],
    ["a scan with a margin", list([TRANSFORM, [550, 0, 0, 700, 31, 46]], [IMAGE, null]), (550 * 700) / (612 * 792)],
    ["a photo in a corner", list([TRANSFORM, [100, 0, 0, 100, 50, 600]], [IMAGE, null]), (100 * 100) / (612 * 792)],
    ["a scan drawn larger than the page, cut to it", list([TRANSFORM, [1224, 0, 0, 1584, -306, -396]], [IMAGE, null]), 1],
    ["a scan turned a quarter", list([TRANSFORM, [0, 792, -612, 0, 612, 0]], [IMAGE, null]), 1],
    ["transforms put together", list([TRANSFORM, [2, 0, 0, 2, 0, 0]], [TRANSFORM, [306, 0, 0, 396, 0, 0]], [IMAGE, null]), 1],
    [
      "a transform undone by restore before the image",
      list([SAVE, null], [TRANSFORM, [612, 0, 0, 792, 0, 0]], [RESTORE, null], [TRANSFORM, [61.2, 0, 0, 79.2, 0, 0]], [IMAGE, null]),
      0.01,
    ],
    ["a scan inside a form", list([FORM, [[612, 0, 0, 792, 0, 0], [0, 0, 1, 1]]], [IMAGE, null], [FORM_END, null]), 1],
    [
      "a form's matrix ends with it",
      list([FORM, [[612, 0, 0, 792, 0, 0], [0, 0, 1, 1]]], [FORM_END, null], [TRANSFORM, [306, 0, 0, 396, 0, 0]], [IMAGE, null]),
      0.25,
    ],
    ["drawings only", list([TRANSFORM, [612, 0, 0, 792, 0, 0]], [PATH, null]), 0],
    ["an image beside the page", list([TRANSFORM, [612, 0, 0, 792, 700, 0]], [IMAGE, null]), 0],
    ["a restore with nothing saved", list([RESTORE, null], [TRANSFORM, [612, 0, 0, 792, 0, 0]], [IMAGE, null]), 1],
  ])("%s covers %f of the page", (_name, ops, cover) => {
    expect(largestImageCover(ops, OPS, VIEW)).toBeCloseTo(cover, 6);
  });

  it("measures against the page's own box, wherever it starts", () => {
    const ops = list([TRANSFORM, [300, 0, 0, 400, 100, 100]], [IMAGE, null]);
    expect(largestImageCover(ops, OPS, [100, 100, 400, 500])).toBeCloseTo(1, 6);
    expect(largestImageCover(ops, OPS, [0, 0, 0, 0])).toBe(0);
  });
});
