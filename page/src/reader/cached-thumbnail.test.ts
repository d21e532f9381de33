import { describe, expect, it, vi } from "vitest";
import type { LoadedDocument } from "../pdf/types";
import { PageBitmapCache, type Picture } from "./bitmap-cache";
import { cachedThumbnail, thumbnailSize, type ScalePicture } from "./cached-thumbnail";

const picture = (width: number, height: number) => ({ width, height, close: () => {} }) as unknown as ImageBitmap;
const doc = { pageCount: 4, pageAspect: 0.7 } as unknown as LoadedDocument;

describe("thumbnailSize", () => {
  it.each([
    ["a page picture scaled down keeps its shape", { width: 707, height: 1000 }, 150, { width: 106, height: 150 }],
    ["a landscape page", { width: 1400, height: 1000 }, 150, { width: 210, height: 150 }],
    ["a fractional height is cut to whole rows", { width: 700, height: 1000 }, 150.7, { width: 105, height: 150 }],
    ["a sliver keeps a pixel of width", { width: 2, height: 1000 }, 150, { width: 1, height: 150 }],
    ["the same height is a copy", { width: 106, height: 150 }, 150, { width: 106, height: 150 }],
    ["never enlarged: the page renders instead", { width: 70, height: 100 }, 150, null],
    ["an empty picture", { width: 0, height: 0 }, 150, null],
    ["no height asked", { width: 707, height: 1000 }, 0, null],
  ])("%s", (_name, size, height, expected) => {
    expect(thumbnailSize(size, height)).toEqual(expected);
  });
});

describe("cachedThumbnail", () => {
  const scaled = picture(1, 1);
  const scaler = () => vi.fn<ScalePicture>(() => Promise.resolve(scaled));

  it("scales the cache's picture to the thumbnail's size, leaving the cached one to the cache", async () => {
    const cached = picture(707, 1000);
    const scale = scaler();
    expect(await cachedThumbnail(Promise.resolve(cached), 150, scale)).toBe(scaled);
    expect(scale).toHaveBeenCalledWith(cached, { width: 106, height: 150 });
  });

  it.each([
    ["no entry", undefined],
    ["an entry with nothing", Promise.resolve<Picture>(null)],
    ["a picture smaller than the thumbnail", Promise.resolve<Picture>(picture(50, 70))],
  ])("gives nothing for %s, without scaling", async (_name, entry) => {
    const scale = scaler();
    expect(await cachedThumbnail(entry, 150, scale)).toBeNull();
    expect(scale).not.toHaveBeenCalled();
  });

  it("gives nothing for a page that failed: its stand-in is not the page", async () => {
    const failed = picture(700, 1000);
    const cache = new PageBitmapCache(4, () => Promise.reject(new Error("bad page")), () => failed);
    cache.setBook(doc, 1000);
    await cache.get(1);
    const scale = scaler();
    expect(await cachedThumbnail(cache.peek(1), 150, scale)).toBeNull();
    expect(scale).not.toHaveBeenCalled();
  });

  it("gives nothing when the cache closed the picture before it was scaled", async () => {
    const scale = vi.fn<ScalePicture>(() => Promise.reject(new DOMException("closed", "InvalidStateError")));
    expect(await cachedThumbnail(Promise.resolve(picture(707, 1000)), 150, scale)).toBeNull();
  });
});

describe("PageBitmapCache.peek", () => {
  it("shows an entry without asking for a render", async () => {
    const render = vi.fn(() => Promise.resolve(picture(700, 1000)));
    const cache = new PageBitmapCache(4, render);
    cache.setBook(doc, 1000);
    expect(cache.peek(2)).toBeUndefined();
    expect(render).not.toHaveBeenCalled();
    const entry = cache.get(2);
    expect(cache.peek(2)).toBe(entry);
    await entry;
    expect(cache.peek(2)).toBe(entry);
    expect(render).toHaveBeenCalledTimes(1);
  });
});
