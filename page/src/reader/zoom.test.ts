// @vitest-environment happy-dom
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { Picture } from "./bitmap-cache";
import { fitSheet } from "./spread";
import { panAbout, SHARPEN_DELAY_MS, zoomLabel, ZoomPan, type ZoomContext } from "./zoom";
import { tick } from "../test-support/tick";

class FakeBitmap {
  closed = false;
  constructor(
    readonly page: number,
    readonly height: number,
  ) {}
  get width() {
    return this.closed ? 0 : 10;
  }
  close() {
    this.closed = true;
  }
}

type Mutable<T> = { -readonly [K in keyof T]: T[K] };

function setUp(areaWidth = 1000, areaHeight = 800, aspect = 1.4) {
  const bookArea = document.createElement("div");
  Object.defineProperty(bookArea, "clientWidth", { value: areaWidth });
  Object.defineProperty(bookArea, "clientHeight", { value: areaHeight });
  const zoomHost = document.createElement("div");
  const label = document.createElement("span");
  const drawn: { side: string; picture: Picture }[] = [];
  const renders: FakeBitmap[] = [];
  let pending: (() => void)[] = [];
  const later = (bitmap: FakeBitmap) =>
    new Promise<Picture>((resolve) => pending.push(() => resolve(bitmap as unknown as ImageBitmap)));
  const reader: Mutable<ZoomContext> = {
    bookArea,
    zoomHost,
    label,
    hasDocument: true,
    sheetBox: fitSheet(areaWidth, areaHeight, aspect),
    generation: 1,
    spread: 3,
    animating: false,
    renderHeight: 1620,
    pagesNow: () => ({ left: 4, right: 5 }),
    cached: (page: number) => later(new FakeBitmap(page, 1620)),
    uncached: (page: number, height: number) => {
      const bitmap = new FakeBitmap(page, height);
      renders.push(bitmap);
      return later(bitmap);
    },
    draw: (side: "left" | "right", picture: Picture) => {
      drawn.push({ side, picture });
    },
  };
  // One object plays both the reader's state and its screen.
  const zoom = new ZoomPan(reader, reader);
  const finish = async () => {
    for (const resolve of pending) resolve();
    pending = [];
    await tick();
  };
  return { reader, zoom, drawn, renders, finish, label, bookArea, zoomHost };
}

describe("zoom steps", () => {
  it("go 1 → 1.25 → … → 4 by keys and back to exactly 1, the label following", () => {
    const { zoom, label, bookArea } = setUp();
    const seen: number[] = [];
    for (let i = 0; i < 8; i++) {
      zoom.zoomTo(zoom.zoom * 1.25, zoom.centre());
      seen.push(zoom.zoom);
    }
    expect(seen).toEqual([1.25, 1.5625, 1.953125, 2.44140625, 3.0517578125, 3.814697265625, 4, 4]);
    expect(label.textContent).toBe("400%");
    expect(bookArea.classList.contains("is-zoomed")).toBe(true);
    const labels: string[] = [];
    for (let i = 0; i < 7; i++) {
      zoom.zoomTo(zoom.zoom / 1.25, zoom.centre());
      labels.push(label.textContent ?? "");
    }
    expect(zoom.zoom).toBe(1);
    expect(labels).toEqual(["320%", "256%", "205%", "164%", "131%", "105%", ""]);
    expect(bookArea.classList.contains("is-zoomed")).toBe(false);
    expect(zoom.pan).toEqual({ x: 0, y: 0 });
  });

  it.each([
    [1, ""],
    [1.0009, ""],
    [1.25, "125%"],
    [1.125, "113%"],
  ])("label of %d is %j", (value, text) => {
    expect(zoomLabel(value)).toBe(text);
  });

  it("does nothing without a document or at the same zoom (no sharpening is scheduled)", () => {
    vi.useFakeTimers();
    try {
      const { zoom, reader, renders } = setUp();
      zoom.zoomTo(1, zoom.centre());
      reader.hasDocument = false;
      zoom.zoomTo(2, zoom.centre());
      expect(zoom.zoom).toBe(1);
      vi.advanceTimersByTime(1000);
      expect(renders).toEqual([]);
    } finally {
      vi.useRealTimers();
    }
  });
});

describe("pan", () => {
  it("keeps the point under the pointer while the sheet still covers the view", () => {
    const { zoom, reader } = setUp(1000, 800, 1.25); // sheet 1000 x 800: fills the area
    const point = { x: 700, y: 300 };
    zoom.zoomTo(2, point);
    const pan = zoom.pan;
    // The content point (700, 300) shows at pan + 2 × content = the pointer.
    expect(pan.x + 700 * 2).toBeCloseTo(700, 9);
    expect(pan.y + 300 * 2).toBeCloseTo(300, 9);
    expect(reader.zoomHost.style.transform).toBe(`translate(${pan.x}px, ${pan.y}px) scale(2)`);
  });

  it("never shows outside a sheet larger than the view and centres it along an axis where it is smaller", () => {
    // Sheet 700 x 800 centred in 1000 x 800 (left 150).
    const { zoom, reader } = setUp(1000, 800, 0.875);
    expect(reader.sheetBox).toEqual({ left: 150, top: 0, width: 700, height: 800 });
    zoom.zoomTo(1.25, { x: 0, y: 0 }); // 875 wide: still narrower than the view
    expect(zoom.pan.x).toBeCloseTo((1000 - 875) / 2 - 150 * 1.25, 9);
    expect(zoom.pan.y).toBeCloseTo(0, 9);
    zoom.zoomTo(2, { x: 0, y: 0 }); // 1400 x 1600
    zoom.panTo(10_000, 10_000);
    expect([zoom.pan.x, zoom.pan.y + 0]).toEqual([-300, 0]);
    zoom.panTo(-10_000, -10_000);
    expect(zoom.pan).toEqual({ x: 1000 - 1400 - 300, y: 800 - 1600 });
  });

  it("drags from where the drag began, clamped", () => {
    const { zoom } = setUp(1000, 800, 1.25);
    zoom.zoomTo(2, zoom.centre());
    const start = zoom.pan;
    zoom.startDrag({ x: 500, y: 500 });
    zoom.moveDrag({ x: 450, y: 520 });
    expect(zoom.pan).toEqual({ x: start.x - 50, y: start.y + 20 });
    zoom.moveDrag({ x: 5000, y: 500 });
    expect(zoom.pan.x).toBeCloseTo(0, 9);
    zoom.endDrag();
    zoom.moveDrag({ x: 0, y: 0 });
    expect(zoom.pan.x).toBeCloseTo(0, 9);
  });

  it("panAbout keeps the content under the point", () => {
    const pan = panAbout({ x: 100, y: 50 }, { x: -20, y: 0 }, 2, 4);
    expect(pan).toEqual({ x: 100 - 60 * 4, y: 50 - 25 * 4 });
  });
});

describe("sharpening", () => {
  beforeEach(() => {
    vi.useFakeTimers();
  });
  afterEach(() => {
    vi.useRealTimers();
  });

  it("renders the visible pages at the zoomed height 250 ms after the last change, capped at 4000", async () => {
    const t = setUp();
    t.zoom.zoomTo(1.25, t.zoom.centre());
    vi.advanceTimersByTime(SHARPEN_DELAY_MS - 1);
    t.zoom.zoomTo(2, t.zoom.centre());
    vi.advanceTimersByTime(SHARPEN_DELAY_MS - 1);
    expect(t.renders).toEqual([]);
    vi.advanceTimersByTime(1);
    expect(t.renders.map((r) => [r.page, r.height])).toEqual([
      [4, 3240],
      [5, 3240],
    ]);
    vi.useRealTimers();
    await t.finish();
    expect(t.drawn.map((d) => d.side)).toEqual(["left", "right"]);
    expect(t.zoom.sharpened).toBe(true);
    expect(t.renders.every((r) => r.closed)).toBe(true);
    vi.useFakeTimers();
    t.zoom.zoomTo(4, t.zoom.centre());
    vi.advanceTimersByTime(SHARPEN_DELAY_MS);
    expect(t.renders.slice(2).map((r) => r.height)).toEqual([4000, 4000]);
  });

  it.each([
    ["another spread", (r: Mutable<ZoomContext>) => (r.spread = 4)],
    ["a newer generation", (r: Mutable<ZoomContext>) => (r.generation = 2)],
    ["a turn under way", (r: Mutable<ZoomContext>) => (r.animating = true)],
  ])("drops a stale result (%s) and closes its bitmaps", async (_, change) => {
    const t = setUp();
    t.zoom.zoomTo(2, t.zoom.centre());
    vi.advanceTimersByTime(SHARPEN_DELAY_MS);
    change(t.reader);
    vi.useRealTimers();
    await t.finish();
    expect(t.drawn).toEqual([]);
    expect(t.zoom.sharpened).toBe(false);
    expect(t.renders.map((r) => r.closed)).toEqual([true, true]);
  });

  it("drops a result made for another zoom", async () => {
    const t = setUp();
    t.zoom.zoomTo(2, t.zoom.centre());
    vi.advanceTimersByTime(SHARPEN_DELAY_MS);
    t.zoom.zoomTo(2.5, t.zoom.centre());
    vi.useRealTimers();
    await t.finish();
    expect(t.drawn).toEqual([]);
  });

  it("zooming back to 1 restores the cached pictures, and only then clears sharpened", async () => {
    const t = setUp();
    t.zoom.zoomTo(2, t.zoom.centre());
    vi.advanceTimersByTime(SHARPEN_DELAY_MS);
    vi.useRealTimers();
    await t.finish();
    vi.useFakeTimers();
    t.zoom.zoomTo(1, t.zoom.centre());
    expect(t.zoom.sharpened).toBe(true);
    vi.advanceTimersByTime(SHARPEN_DELAY_MS);
    vi.useRealTimers();
    await t.finish();
    expect(t.zoom.sharpened).toBe(false);
    const restored = t.drawn.slice(2).map((d) => (d.picture as unknown as FakeBitmap).height);
    expect(restored).toEqual([1620, 1620]);
    // Cached pictures are the cache's: never closed here.
    expect((t.drawn[2].picture as unknown as FakeBitmap).closed).toBe(false);
  });

  it("reset cancels a pending sharpening", () => {
    const t = setUp();
    t.zoom.zoomTo(2, t.zoom.centre());
    t.zoom.resetZoom();
    vi.advanceTimersByTime(1000);
    expect(t.renders).toEqual([]);
    expect(t.reader.zoomHost.style.transform).toBe("");
    expect(t.label.textContent).toBe("");
  });
});
