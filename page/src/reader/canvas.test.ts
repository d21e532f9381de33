// @vitest-environment happy-dom
import { describe, expect, it, vi } from "vitest";
import { PageBitmapCache, type Picture } from "./bitmap-cache";
import { copyCanvas, drawBitmap, SpreadCanvases, trimOfCanvas } from "./canvas";
import type { LoadedDocument } from "../pdf/types";

const doc = { path: "book.pdf", pdf: {} as LoadedDocument["pdf"], pageCount: 9, pageAspect: 0.5, isLandscape: false };
const picture = (width = 50) => ({ width, height: 100, close() {} }) as unknown as ImageBitmap;

/** Pictures from a cache over a book whose page 5 (0-based 4) fails. */
async function pictures(): Promise<{ good: Picture; failed: Picture; failureSize: number[] }> {
  vi.spyOn(console, "warn").mockImplementation(() => {});
  const failureSize: number[] = [];
  const cache = new PageBitmapCache(
    4,
    async (_, page) => (page === 4 ? Promise.reject(new Error("bad page")) : picture()),
    (width, height) => {
      failureSize.push(width, height);
      return picture(width);
    },
  );
  cache.setBook(doc, 100);
  return { good: await cache.get(2), failed: await cache.get(4), failureSize };
}

describe("page canvases say what they show", () => {
  it("marks the 1-based page of a drawn picture and clears it when emptied", async () => {
    const { good } = await pictures();
    const canvas = document.createElement("canvas");
    drawBitmap(canvas, good);
    expect([canvas.dataset.pageNumber, canvas.dataset.pageFailed]).toEqual(["3", undefined]);
    drawBitmap(canvas, null);
    expect(canvas.dataset.pageNumber).toBeUndefined();
  });

  it("draws a failed page at the page's size and marks it failed, with a label", async () => {
    const { failed, failureSize } = await pictures();
    expect(failureSize).toEqual([50, 100]);
    const canvas = document.createElement("canvas");
    drawBitmap(canvas, failed);
    expect([canvas.dataset.pageNumber, canvas.dataset.pageFailed, canvas.getAttribute("aria-label")]).toEqual([
      "5",
      "",
      "5쪽: 이 쪽을 그리지 못했어요",
    ]);
    const { good } = await pictures();
    drawBitmap(canvas, good);
    expect([canvas.dataset.pageFailed, canvas.getAttribute("aria-label")]).toEqual([undefined, null]);
  });

  it("carries the marks over when a canvas is copied, as the leaf's faces are", async () => {
    const { failed } = await pictures();
    const source = document.createElement("canvas");
    drawBitmap(source, failed);
    const target = document.createElement("canvas");
    copyCanvas(target, source);
    expect([target.dataset.pageNumber, target.dataset.pageFailed]).toEqual(["5", ""]);
    copyCanvas(target, document.createElement("canvas"));
    expect([target.dataset.pageNumber, target.dataset.pageFailed]).toEqual([undefined, undefined]);
  });
});

describe("trimmed pages", () => {
  const crop = { left: 0.1, top: 0.2, width: 0.6, height: 0.5 };

  it("draw only their box, say which part of the page they show, and pass it on to a copy", async () => {
    const { good } = await pictures();
    const canvas = document.createElement("canvas");
    drawBitmap(canvas, good, crop);
    expect([canvas.width, canvas.height, canvas.dataset.pageNumber]).toEqual([30, 50, "3"]);
    expect(trimOfCanvas(canvas)).toEqual(crop);
    const copy = document.createElement("canvas");
    copyCanvas(copy, canvas);
    expect(trimOfCanvas(copy)).toEqual(crop);
    drawBitmap(canvas, good);
    expect([canvas.width, canvas.height, trimOfCanvas(canvas)]).toEqual([50, 100, null]);
    drawBitmap(copy, null);
    expect(copy.dataset.trim).toBeUndefined();
  });

  it("leave a failed page whole", async () => {
    const { failed } = await pictures();
    const canvas = document.createElement("canvas");
    drawBitmap(canvas, failed, crop);
    expect([canvas.width, canvas.height, trimOfCanvas(canvas)]).toEqual([50, 100, null]);
  });

  it("are cropped as the spread's crop for the page says, on any canvas painted", async () => {
    const { good } = await pictures();
    const asked: number[] = [];
    const left = document.createElement("canvas");
    const canvases = new SpreadCanvases(left, document.createElement("canvas"), { cropOf: (page) => (asked.push(page), crop), isNight: () => false });
    const leaf = document.createElement("canvas");
    canvases.paint(leaf, good);
    canvases.draw("left", good);
    expect(asked).toEqual([2, 2]);
    expect([leaf.width, left.width]).toEqual([30, 30]);
  });

  it.each([["", null], ["0.1 0.2 0.3", null], ["0 0 0 1", null], ["a b c d", null], ["0 0.1 1 0.8", { left: 0, top: 0.1, width: 1, height: 0.8 }]])(
    "read data-trim %j",
    (trim, expected) => {
      const canvas = document.createElement("canvas");
      canvas.dataset.trim = trim;
      expect(trimOfCanvas(canvas)).toEqual(expected);
    },
  );
});

describe("night pages", () => {
  it("are marked on the canvas, carried to a copy and cleared with the picture", async () => {
    const { good } = await pictures();
    const canvas = document.createElement("canvas");
    drawBitmap(canvas, good, null, true);
    expect(canvas.dataset.night).toBe("");
    const copy = document.createElement("canvas");
    copyCanvas(copy, canvas);
    expect(copy.dataset.night).toBe("");
    drawBitmap(canvas, good);
    expect(canvas.dataset.night).toBeUndefined();
    copyCanvas(copy, canvas);
    expect(copy.dataset.night).toBeUndefined();
    drawBitmap(canvas, good, null, true);
    drawBitmap(canvas, null, null, true);
    expect(canvas.dataset.night).toBeUndefined();
  });
});
