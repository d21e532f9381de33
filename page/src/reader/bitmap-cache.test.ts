import { afterEach, describe, expect, it, vi } from "vitest";
import { PageBitmapCache, pickEviction } from "./bitmap-cache";
import type { LoadedDocument, RenderBitmap } from "../pdf/types";
import { tick } from "../test-support/tick";

class FakeBitmap {
  width = 100;
  closed = false;
  constructor(readonly page: number) {}
  close() {
    this.closed = true;
    this.width = 0;
  }
}

function book(pageCount: number, path = "book.pdf"): LoadedDocument {
  return { path, pdf: {} as LoadedDocument["pdf"], pageCount, pageAspect: 0.7, isLandscape: false };
}

interface Job {
  doc: LoadedDocument;
  page: number;
  height: number;
  bitmap: FakeBitmap;
  finish(): void;
  fail(error: unknown): void;
}

/** Renders that finish when the test says so, or at once with `auto`. */
function fakeRenderer(auto = false) {
  const jobs: Job[] = [];
  const render = vi.fn<RenderBitmap>(
    (doc, page, height) =>
      new Promise((resolve, reject) => {
        const bitmap = new FakeBitmap(page);
        const job = { doc, page, height, bitmap, finish: () => resolve(bitmap as unknown as ImageBitmap), fail: reject };
        jobs.push(job);
        if (auto) job.finish();
      }),
  );
  return { render, jobs };
}

afterEach(() => {
  vi.restoreAllMocks();
});

describe("pickEviction", () => {
  it.each([
    { case: "the farthest page", pages: [9, 3, 12], focus: 10, protect: undefined, picked: 3 },
    { case: "the earlier inserted of two equally far pages", pages: [6, 14], focus: 10, protect: undefined, picked: 6 },
    { case: "the earlier inserted, in either order", pages: [14, 6], focus: 10, protect: undefined, picked: 14 },
    { case: "the next farthest when the farthest is protected", pages: [0, 20, 11], focus: 10, protect: 20, picked: 0 },
    { case: "a page at the focus when nothing else may go", pages: [10, 30], focus: 10, protect: 30, picked: 10 },
    { case: "nothing when only the protected page is held", pages: [4], focus: 10, protect: 4, picked: undefined },
    { case: "nothing from an empty cache", pages: [], focus: 0, protect: undefined, picked: undefined },
  ])("picks $case", ({ pages, focus, protect, picked }) => {
    expect(pickEviction(pages, focus, (page) => page === protect)).toBe(picked);
  });
});

describe("PageBitmapCache", () => {
  it("yields nothing, without rendering, outside the book or without one", async () => {
    const { render } = fakeRenderer(true);
    const cache = new PageBitmapCache(16, render);
    const before = cache.get(0);
    cache.setBook(book(5), 1000);
    const requests = [cache.get(-1), cache.get(5), cache.renderUncached(-1, 2000), cache.renderUncached(5, 2000)];
    expect(requests.every((request) => request === before)).toBe(true);
    expect(await Promise.all([before, ...requests])).toEqual([null, null, null, null, null]);
    cache.setBook(null, 0);
    expect(await cache.get(0)).toBeNull();
    expect(render).not.toHaveBeenCalled();
  });

  it("gives two requests for one page the same promise and one render at the book's height", async () => {
    const { render } = fakeRenderer(true);
    const cache = new PageBitmapCache(16, render);
    const doc = book(5);
    cache.setBook(doc, 1400);
    const first = cache.get(2);
    expect(cache.get(2)).toBe(first);
    expect(((await first) as unknown as FakeBitmap).page).toBe(2);
    expect(render.mock.calls).toEqual([[doc, 2, 1400]]);
  });

  it("renders one page at a time in request order, uncached renders included", async () => {
    const { render, jobs } = fakeRenderer();
    const cache = new PageBitmapCache(16, render);
    cache.setBook(book(10), 1000);
    const pictures = [cache.get(4), cache.renderUncached(4, 3000), cache.get(5)];
    await tick();
    expect(jobs.map((job) => [job.page, job.height])).toEqual([[4, 1000]]);
    jobs[0].finish();
    await tick();
    expect(jobs.map((job) => [job.page, job.height])).toEqual([[4, 1000], [4, 3000]]);
    jobs[1].finish();
    await tick();
    jobs[2].finish();
    const bitmaps = (await Promise.all(pictures)) as unknown as FakeBitmap[];
    expect(bitmaps.map((bitmap) => bitmap.page)).toEqual([4, 4, 5]);
    expect(jobs.map((job) => job.page)).toEqual([4, 4, 5]);
  });

  it("is settled only once the renders queued before and while waiting have finished", async () => {
    const { render, jobs } = fakeRenderer();
    const cache = new PageBitmapCache(16, render);
    cache.setBook(book(10), 1000);
    void cache.get(1);
    let settled = false;
    void cache.settled().then(() => (settled = true));
    await tick();
    void cache.get(2); // asked for while the first one renders
    jobs[0].finish();
    await tick();
    expect(settled).toBe(false);
    jobs[1].finish();
    await tick();
    expect(settled).toBe(true);
  });

  it("drops the entry farthest from the focus for a 17th page, even when the new page is farther", async () => {
    const { render } = fakeRenderer(true);
    const cache = new PageBitmapCache(16, render);
    cache.setBook(book(100), 1000);
    const held = Array.from({ length: 16 }, (_, page) => cache.get(page));
    await Promise.all(held);
    const far = cache.get(40);
    expect(cache.get(40)).toBe(far);
    for (let page = 0; page < 15; page += 1) expect(cache.get(page)).toBe(held[page]);
    expect(cache.get(15)).not.toBe(held[15]);
    const dropped = (await held[15]) as unknown as FakeBitmap;
    await tick();
    expect(dropped.closed).toBe(true);
  });

  it("trims only down to capacity when the focus moves far", async () => {
    const { render } = fakeRenderer(true);
    const cache = new PageBitmapCache(16, render);
    cache.setBook(book(200), 1000);
    const held = Array.from({ length: 16 }, (_, page) => cache.get(page));
    cache.setFocus(150);
    held.forEach((picture, page) => expect(cache.get(page)).toBe(picture));
    void cache.get(150);
    expect(cache.get(0)).not.toBe(held[0]);
    expect(cache.get(15)).toBe(held[15]);
  });

  it.each([100, 3])("keeps both pages of a jump to %i with a full cache, asked for after want(), and renders them", async (to) => {
    const { render } = fakeRenderer(true);
    const cache = new PageBitmapCache(16, render);
    cache.setBook(book(200), 1000);
    cache.setFocus(40);
    await Promise.all(Array.from({ length: 16 }, (_, i) => cache.get(40 + (i % 2 === 0 ? i : -i))));
    cache.want([to, to + 1]);
    const left = cache.get(to);
    const right = cache.get(to + 1);
    // Asking again gives the same pictures: neither was dropped by the other's request.
    expect([cache.get(to), cache.get(to + 1)]).toEqual([left, right]);
    expect(((await left) as unknown as FakeBitmap).closed).toBe(false);
    expect(((await right) as unknown as FakeBitmap).closed).toBe(false);
  });

  it("never drops a wanted page, even one far from the focus", async () => {
    const { render } = fakeRenderer(true);
    const cache = new PageBitmapCache(2, render);
    cache.setBook(book(200), 1000);
    cache.want([0, 150]);
    const far = cache.get(150);
    void cache.get(0);
    void cache.get(1);
    void cache.get(2);
    expect(cache.get(150)).toBe(far);
  });

  it("says which pages failed, until they are asked for again or the book changes", async () => {
    vi.spyOn(console, "warn").mockImplementation(() => {});
    const { render, jobs } = fakeRenderer();
    const cache = new PageBitmapCache(4, render);
    const doc = book(10);
    cache.setBook(doc, 1000);
    const failed = cache.get(3);
    void cache.get(4);
    await tick();
    jobs[0].fail(new Error("bad page"));
    await failed;
    await tick();
    jobs[1].finish();
    await tick();
    expect([cache.hasFailed(3), cache.hasFailed(4)]).toEqual([true, false]);
    cache.setBook(doc, 1000);
    expect(cache.hasFailed(3)).toBe(false);
  });

  it("renders nothing for a page dropped before its turn and closes a page dropped after rendering", async () => {
    const { render, jobs } = fakeRenderer();
    const cache = new PageBitmapCache(2, render);
    cache.setBook(book(50), 1000);
    const zero = cache.get(0);
    const forty = cache.get(40);
    const one = cache.get(1);
    // Focus 0: page 40 was farthest and went while page 0 still rendered.
    await tick();
    jobs[0].finish();
    await tick();
    expect(await forty).toBeNull();
    expect(jobs.map((job) => job.page)).toEqual([0, 1]);
    jobs[1].finish();
    expect(await one).not.toBeNull();

    cache.setFocus(1);
    void cache.get(2);
    await tick();
    const bitmap = (await zero) as unknown as FakeBitmap;
    expect(bitmap.closed).toBe(true);
  });

  it("on a new book, closes the render under way on arrival and skips the old book's queue", async () => {
    const { render, jobs } = fakeRenderer();
    const cache = new PageBitmapCache(16, render);
    const oldBook = book(10, "old.pdf");
    const newBook = book(10, "new.pdf");
    cache.setBook(oldBook, 1000);
    const running = cache.get(0);
    const queued = [cache.get(1), cache.renderUncached(2, 3000)];
    await tick();
    cache.setBook(newBook, 1200);
    const fresh = cache.get(0);
    expect(fresh).not.toBe(running);

    jobs[0].finish();
    const arrived = (await running) as unknown as FakeBitmap;
    expect(arrived.closed).toBe(true);
    expect(await Promise.all(queued)).toEqual([null, null]);
    await tick();
    jobs[1].finish();
    expect(await fresh).not.toBeNull();
    expect(jobs.map((job) => [job.doc.path, job.page, job.height])).toEqual([
      ["old.pdf", 0, 1000],
      ["new.pdf", 0, 1200],
    ]);
  });

  it("closes every held bitmap when the book changes", async () => {
    const { render } = fakeRenderer(true);
    const cache = new PageBitmapCache(16, render);
    cache.setBook(book(10), 1000);
    const bitmaps = (await Promise.all([cache.get(0), cache.get(1)])) as unknown as FakeBitmap[];
    cache.setBook(null, 0);
    await tick();
    expect(bitmaps.map((bitmap) => bitmap.closed)).toEqual([true, true]);
  });

  it("keeps a failed page as nothing until its entry is dropped or the book is set again, and goes on", async () => {
    const warned = vi.spyOn(console, "warn").mockImplementation(() => {});
    const { render, jobs } = fakeRenderer();
    const cache = new PageBitmapCache(2, render);
    const doc = book(10);
    cache.setBook(doc, 1000);
    const failed = cache.get(3);
    const next = cache.get(4);
    await tick();
    const error = new Error("render failed");
    jobs[0].fail(error);
    expect(await failed).toBeNull();
    expect(warned).toHaveBeenCalledWith("4쪽 그리기 실패", error);
    await tick();
    jobs[1].finish();
    expect(await next).not.toBeNull();

    expect(cache.get(3)).toBe(failed);
    expect(render).toHaveBeenCalledTimes(2);

    cache.setFocus(9);
    void cache.get(8);
    void cache.get(9);
    const retried = cache.get(3);
    expect(retried).not.toBe(failed);
    cache.setBook(doc, 1000);
    expect(cache.get(3)).not.toBe(retried);
  });

  it("never stores or closes an uncached render", async () => {
    const { render } = fakeRenderer(true);
    const cache = new PageBitmapCache(1, render);
    cache.setBook(book(10), 1000);
    const uncached = (await cache.renderUncached(0, 2400)) as unknown as FakeBitmap;
    await cache.get(0);
    expect(render.mock.calls.map(([, page, height]) => [page, height])).toEqual([
      [0, 2400],
      [0, 1000],
    ]);
    await cache.get(5);
    cache.setBook(null, 0);
    await tick();
    expect(uncached.closed).toBe(false);
  });
});
