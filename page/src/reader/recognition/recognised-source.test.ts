import { describe, expect, it, vi } from "vitest";
import type { PageText, TextRun, TextSource } from "../../pdf/page-text";
import type { LoadedDocument } from "../../pdf/types";
import type { BookRecognition } from "./book-recognition";
import { withRecognisedText } from "./recognised-source";

const doc = { path: "/스캔.pdf", pageCount: 3 } as LoadedDocument;
const FRAME = { transform: [1, 0, 0, -1, 0, 600], width: 400, height: 600 };
const run = (text: string) => ({ text, transform: [10, 0, 0, 10, 0, 0], width: 50, ascent: 0.8, descent: -0.2, vertical: false, fontFamily: "serif", endsLine: true }) as TextRun;
const layer = (texts: string[]): TextSource => ({ pageText: async () => ({ runs: texts.map(run), frame: FRAME }) satisfies PageText });

function recognition(words: string[] | null, document = doc) {
  const textOf = vi.fn(async () =>
    words === null ? null : { page: 1, width: 200, height: 300, words: words.map((text, i) => ({ text, x: i * 50, y: 10, w: 40, h: 20, conf: 90 })) },
  );
  return { book: { document, textOf } as unknown as BookRecognition, textOf };
}

describe("text with recognised words in place of an empty layer", () => {
  const signal = new AbortController().signal;

  it("keeps a page's own text layer and never asks recognition for it", async () => {
    const { book, textOf } = recognition(["x"]);
    const text = await withRecognisedText(layer(["본문이 충분히 긴 한 줄의 글자가 있는 쪽입니다"]), () => book).pageText(doc, 0, signal);
    expect(text.runs.map((r) => r.text)).toEqual(["본문이 충분히 긴 한 줄의 글자가 있는 쪽입니다"]);
    expect(textOf).not.toHaveBeenCalled();
  });

  it("gives the recognised words, on the layer's frame, for a page with little text", async () => {
    const { book, textOf } = recognition(["글자", "인식"]);
    const text = await withRecognisedText(layer(["12"]), () => book).pageText(doc, 2, signal);
    expect(textOf).toHaveBeenCalledWith(2, signal);
    expect(text.runs.map((r) => r.text)).toEqual(["글자", " ", "인식"]);
    expect([text.frame.width, text.frame.height]).toEqual([400, 600]);
    expect(text.runs[0].transform).toEqual([40, 0, 0, 40, 0, 600 - 60]);
  });

  it.each([
    ["no recognition running", () => null],
    ["another book's recognition", () => recognition(["x"], { ...doc }).book],
    ["a page that needs none", () => recognition(null).book],
  ])("keeps the layer's text with %s", async (_name, current) => {
    const text = await withRecognisedText(layer(["12"]), current).pageText(doc, 0, signal);
    expect(text.runs.map((r) => r.text)).toEqual(["12"]);
  });
});
