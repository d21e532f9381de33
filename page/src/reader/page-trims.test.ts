import { afterEach, describe, expect, it, vi } from "vitest";
import { PageTrims, SAVE_DELAY_MS, storedBoxes, type TrimStore } from "./page-trims";
import type { Pixels } from "./trim-box";
import type { StoredTrim } from "../shared/commands";
import { deferred } from "../test-support/deferred";

/** A picture whose small copy has a block of ink at the given place, or none. */
function picture(block: [number, number, number, number] | null): ImageBitmap {
  return { width: 100, height: 150, block, close() {} } as unknown as ImageBitmap;
}

function sample(bitmap: ImageBitmap): Pixels {
  const { block } = bitmap as unknown as { block: [number, number, number, number] | null };
  const width = 100;
  const height = 150;
  const data = new Uint8ClampedArray(width * height * 4).fill(255);
  if (block) {
    const [x, y, w, h] = block;
    for (let row = y; row < y + h; row++) for (let col = x; col < x + w; col++) data.fill(0, (row * width + col) * 4, (row * width + col) * 4 + 3);
  }
  return { width, height, data };
}

function store(stored: unknown = []): TrimStore & { saved: StoredTrim[][]; loads: string[] } {
  const saved: StoredTrim[][] = [];
  const loads: string[] = [];
  return {
    saved,
    loads,
    load: async (path) => (loads.push(path), stored),
    save: async (_, boxes) => void saved.push([...boxes]),
  };
}

const geometry = { pageCount: 6, isSinglePage: false, isCoverSingle: true };

afterEach(() => vi.useRealTimers());

describe("storedBoxes", () => {
  it("keeps the boxes of pages in the book and passes over the rest", () => {
    const value = [
      { page: 1, box: [0.1, 0.1, 0.8, 0.8] },
      { page: 2, box: null },
      { page: 3, box: [0.5, 0, 0.6, 1] },
      { page: 7, box: null },
      { page: 0, box: null },
      { page: 1.5, box: null },
      { page: "4", box: null },
      { page: 5 },
      null,
      "x",
    ];
    expect([...storedBoxes(value, 6)]).toEqual([
      [0, { left: 0.1, top: 0.1, width: 0.8, height: 0.8 }],
      [1, null],
    ]);
    for (const damaged of [null, {}, "[]", 3]) expect(storedBoxes(damaged, 6).size).toBe(0);
  });
});

describe("PageTrims", () => {
  it("finds a page's box once, from its first picture, and saves what it found a little later", async () => {
    vi.useFakeTimers();
    const kept = store();
    const sampled = vi.fn(sample);
    const trims = new PageTrims(kept, sampled);
    trims.setBook("/book.pdf", 6);
    await trims.loaded();
    trims.ensure(1, picture([20, 30, 60, 90]));
    trims.ensure(1, picture(null));
    trims.ensure(2, picture(null));
    expect(sampled).toHaveBeenCalledTimes(2);
    expect(trims.boxOf(1)).toMatchObject({ left: expect.closeTo(0.1775, 3), top: expect.closeTo(0.185, 3) });
    expect(trims.boxOf(2)).toBeNull();
    expect(trims.boxOf(3)).toBeUndefined();
    expect(kept.saved).toEqual([]);
    await vi.advanceTimersByTimeAsync(SAVE_DELAY_MS);
    expect(kept.saved).toHaveLength(1);
    expect(kept.saved[0].map((entry) => [entry.page, entry.box === null])).toEqual([[2, false], [3, true]]);
  });

  it("takes stored boxes without finding them again, and saves nothing it did not find", async () => {
    vi.useFakeTimers();
    const kept = store([{ page: 2, box: [0.1, 0.1, 0.5, 0.5] }]);
    const sampled = vi.fn(sample);
    const trims = new PageTrims(kept, sampled);
    trims.setBook("/book.pdf", 6);
    await trims.loaded();
    trims.ensure(1, picture([0, 0, 100, 150]));
    expect(sampled).not.toHaveBeenCalled();
    expect(trims.boxOf(1)).toEqual({ left: 0.1, top: 0.1, width: 0.5, height: 0.5 });
    trims.setBook(null);
    await vi.advanceTimersByTimeAsync(SAVE_DELAY_MS);
    expect(kept.saved).toEqual([]);
  });

  it("saves at once what it found when the book changes, and drops a late list of the old book", async () => {
    const late = deferred<unknown>();
    const kept = store();
    kept.load = (path) => (path === "/a.pdf" ? late.promise : Promise.resolve([]));
    const trims = new PageTrims(kept, sample);
    trims.setBook("/a.pdf", 6);
    trims.ensure(0, picture([20, 30, 60, 90]));
    trims.setBook("/b.pdf", 6);
    expect(kept.saved).toHaveLength(1);
    late.resolve([{ page: 3, box: null }]);
    await trims.loaded();
    expect(trims.boxOf(2)).toBeUndefined();
    expect(trims.boxOf(0)).toBeUndefined();
  });

  it("gives the pages of a spread one height, each its own width, and a lone page its own box", async () => {
    const trims = new PageTrims(store([
      { page: 1, box: [0.2, 0.2, 0.6, 0.6] },
      { page: 2, box: [0.1, 0.1, 0.7, 0.5] },
      { page: 3, box: [0.2, 0.3, 0.7, 0.6] },
    ]), sample);
    trims.setBook("/book.pdf", 6);
    await trims.loaded();
    // Page 1 stands alone as the cover; pages 2 and 3 face each other; 4 has no box yet.
    expect(trims.cropOf(0, geometry)).toEqual({ left: 0.2, top: 0.2, width: 0.6, height: 0.6 });
    expect(trims.cropOf(1, geometry)).toEqual({ left: 0.1, top: 0.1, width: 0.7, height: 0.8 });
    expect(trims.cropOf(2, geometry)).toEqual({ left: 0.2, top: 0.1, width: 0.7, height: 0.8 });
    expect(trims.cropOf(3, geometry)).toBeNull();
    expect(trims.cropOf(2, { ...geometry, isSinglePage: true })).toEqual({ left: 0.2, top: 0.3, width: 0.7, height: 0.6 });
  });

  it("reads a list that fails to load as nothing stored", async () => {
    const trims = new PageTrims({ load: () => Promise.reject(new Error("os error")), save: async () => null }, sample);
    trims.setBook("/book.pdf", 6);
    await trims.loaded();
    expect(trims.boxOf(0)).toBeUndefined();
  });
});
