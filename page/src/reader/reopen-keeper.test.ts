// @vitest-environment happy-dom
import { beforeEach, describe, expect, it, vi } from "vitest";
import pageHtml from "../../index.html?raw";
import { coverKey } from "../shared/cover-key";
import type { FileFacts } from "../shared/commands";
import { LibraryStore } from "../shared/library-store";
import { deferred } from "../test-support/deferred";
import { tick } from "../test-support/tick";
import type { LoadedDocument } from "../pdf/types";
import { ReaderView, TEXTS } from "./reader-view";
import { PICTURE_WAIT_MS } from "./reader-session";
import type { KeptPictureSources } from "./reopen-keeper";

vi.mock("../pdf/pdf", () => ({
  renderBitmap: async () => null,
  isProtected: (doc: LoadedDocument) => doc.path.includes("locked"),
}));

const PATH = "/b/book.pdf";
const FACTS: FileFacts = { size: 1000, modifiedMs: 5 };

function portraitBook(path = PATH, pageCount = 10): LoadedDocument {
  return { path, pdf: {} as LoadedDocument["pdf"], pageCount, pageAspect: 0.7, isLandscape: false };
}

const views: ReaderView[] = [];
const flush = () => tick(5);

/** A kept picture as the decoder hands it over: the whole sheet, 1400 × 1000. */
function bitmapOf() {
  return { width: 1400, height: 1000, close: vi.fn() } as unknown as ImageBitmap & { close: ReturnType<typeof vi.fn> };
}

/**
 * A reader over a book area of 1400 × 1000, whose two-page sheet of 0.7
 * pages fills it, with the host's store of kept pictures faked: one per key,
 * answered only for its own tag, as the host does.
 */
function setUp(
  options: { facts?: FileFacts; open?: (path: string) => Promise<LoadedDocument>; render?: (page: number) => Promise<ImageBitmap> } = {},
) {
  document.body.innerHTML = new DOMParser().parseFromString(pageHtml, "text/html").body.innerHTML;
  const root = document.querySelector<HTMLElement>('[data-view="reader"]')!;
  const bookArea = root.querySelector<HTMLElement>("[data-book-area]")!;
  Object.defineProperty(bookArea, "clientWidth", { value: 1400 });
  Object.defineProperty(bookArea, "clientHeight", { value: 1000 });
  const store = new LibraryStore({ saveLibrary: async () => null, now: () => 5 });
  const kept = new Map<string, { tag: string; jpeg: Uint8Array }>();
  const bitmaps: ReturnType<typeof bitmapOf>[] = [];
  const drawn: unknown[][] = [];
  const sources = {
    fileInfo: vi.fn(async () => options.facts ?? FACTS),
    load: vi.fn(async (key: string, tag: string) => (kept.get(key)?.tag === tag ? kept.get(key)!.jpeg : new Uint8Array())),
    save: vi.fn(async (key: string, tag: string, jpeg: Uint8Array) => void kept.set(key, { tag, jpeg })),
    decode: vi.fn(async () => {
      const bitmap = bitmapOf();
      bitmaps.push(bitmap);
      return bitmap;
    }),
    encode: vi.fn(async (width: number, height: number, draw: (context: OffscreenCanvasRenderingContext2D) => void) => {
      const context = {
        fillRect: (...args: unknown[]) => drawn.push(["fillRect", ...args]),
        drawImage: (canvas: HTMLCanvasElement, ...args: unknown[]) => drawn.push(["drawImage", canvas.dataset.pageNumber, ...args]),
      };
      draw(context as unknown as OffscreenCanvasRenderingContext2D);
      return new Uint8Array([width / 100, height / 100]);
    }),
  } satisfies KeptPictureSources;
  const reader = new ReaderView({
    root,
    store,
    onBack: () => {},
    openBook: options.open ?? (async (path) => portraitBook(path)),
    render: (_doc, page) => (options.render ?? (async () => ({ width: 7, height: 10, close() {} }) as unknown as ImageBitmap))(page),
    clock: (() => {
      let now = 0;
      return { now: () => (now += 1000), nextFrame: () => Promise.resolve() };
    })(),
    keptPictures: sources,
    trimStore: { load: async () => [], save: async () => null },
  });
  views.push(reader);
  const canvases = [root.querySelector<HTMLCanvasElement>('[data-page="left"]')!, root.querySelector<HTMLCanvasElement>('[data-page="right"]')!];
  /** What each canvas shows: "kept:<tag>", "page <n>" or "-". */
  const shown = () =>
    canvases.map((canvas) =>
      canvas.dataset.reopenPicture !== undefined ? `kept:${canvas.dataset.reopenPicture}` : canvas.dataset.pageNumber ? `page ${canvas.dataset.pageNumber}` : "-",
    );
  const message = () => {
    const line = root.querySelector<HTMLElement>("[data-reader-message]")!;
    return line.hidden ? null : line.textContent;
  };
  /** The book as read before: opened once, its shape known, left at page 6. */
  const readBefore = (path = PATH, patch = {}) => {
    store.add([path]);
    store.markOpened(path);
    store.update(path, { lastPage: 5, pageCount: 10, pageAspect: 0.7, ...patch });
  };
  const keep = (tag: string, facts = FACTS, path = PATH) => kept.set(coverKey(path, facts), { tag, jpeg: new Uint8Array([0xff, 0xd8, 0xff]) });
  return { reader, root, store, sources, kept, bitmaps, drawn, shown, message, readBefore, keep };
}

describe("the reopen picture", () => {
  beforeEach(() => {
    for (const view of views.splice(0)) view.close();
  });

  it("shows before the file is open, where the pages then replace it", async () => {
    const doc = deferred<LoadedDocument>();
    const order: string[] = [];
    const t = setUp({
      open: () => {
        order.push("PDF.js opens");
        return doc.promise;
      },
    });
    const decode = t.sources.decode.getMockImplementation()!;
    t.sources.decode.mockImplementation(async () => {
      order.push("picture decoded");
      return decode();
    });
    t.readBefore();
    t.keep("5,6,2");
    const atShow: unknown[] = [];
    const opening = t.reader.open(PATH, () => atShow.push(t.root.hidden, t.shown()));
    await flush();
    // The screen being left went just before the reader showed, picture and all.
    expect(atShow).toEqual([true, ["-", "-"]]);
    expect(t.shown()).toEqual(["kept:5,6,2", "kept:5,6,2"]);
    expect(t.message()).toBeNull();
    const box = t.reader.state.sheetBox;
    expect([box.left, box.top, box.width, box.height].map((x) => Math.round(x) + 0)).toEqual([0, 0, 1400, 1000]);
    const canvas = t.root.querySelector<HTMLCanvasElement>('[data-page="left"]')!;
    expect([canvas.width, canvas.height, canvas.classList.contains("has-image")]).toEqual([700, 1000, false]);
    expect(t.bitmaps[0].close).toHaveBeenCalled();
    // The picture is at hand before PDF.js's reads can hold up the page's thread.
    expect(order).toEqual(["picture decoded", "PDF.js opens"]);

    doc.resolve(portraitBook());
    await opening;
    expect(t.shown()).toEqual(["page 6", "page 7"]);
    // Not a pixel's jump: the pages' sheet is the picture's.
    expect(t.reader.state.sheetBox).toEqual(box);
  });

  it.each([
    ["a changed file", { size: 1001, modifiedMs: 5 }, {}, "5,6,2"],
    ["another spread", FACTS, { lastPage: 7 }, "7,8,2"],
    ["another layout", FACTS, { isRightToLeft: true as const }, "6,5,2"],
    ["one page at a time", FACTS, { isOnePage: true as const }, "5,-1,1"],
  ])("is never shown for %s", async (_, facts, patch, asked) => {
    const doc = deferred<LoadedDocument>();
    const t = setUp({ facts, open: () => doc.promise });
    t.readBefore(PATH, patch);
    t.keep("5,6,2");
    const opening = t.reader.open(PATH);
    await flush();
    expect(t.sources.load).toHaveBeenCalledWith(coverKey(PATH, facts), asked);
    expect(t.shown()).toEqual(["-", "-"]);
    expect(t.message()).toBe(TEXTS.opening);
    doc.resolve(portraitBook());
    await opening;
  });

  it.each([
    ["the kept version's", FACTS, ["kept:5,6,2", "kept:5,6,2"]],
    ["a changed file's", { size: 1001, modifiedMs: 5 }, ["-", "-"]],
  ])("is keyed by the facts the open was handed, none read again: %s", async (_, facts, sides) => {
    const doc = deferred<LoadedDocument>();
    const t = setUp({ open: () => doc.promise });
    t.readBefore();
    t.keep("5,6,2");
    const opening = t.reader.open(PATH, undefined, facts);
    await flush();
    expect(t.sources.fileInfo).not.toHaveBeenCalled();
    expect(t.sources.load).toHaveBeenCalledWith(coverKey(PATH, facts), "5,6,2");
    expect(t.shown()).toEqual(sides);
    doc.resolve(portraitBook());
    await opening;
  });

  it("goes at once when the opened file lays out otherwise than its record said", async () => {
    const doc = deferred<LoadedDocument>();
    const render = deferred<ImageBitmap>();
    const t = setUp({ open: () => doc.promise, render: () => render.promise });
    t.readBefore();
    t.keep("5,6,2");
    const opening = t.reader.open(PATH);
    await flush();
    expect(t.shown()).toEqual(["kept:5,6,2", "kept:5,6,2"]);
    // Landscape after all: one page at a time, so the spread is another.
    doc.resolve({ ...portraitBook(), pageAspect: 1.4, isLandscape: true });
    await flush();
    expect(t.shown()).toEqual(["-", "-"]);
    render.resolve({ width: 14, height: 10, close() {} } as unknown as ImageBitmap);
    await opening;
  });

  it("stays while the pages render when the spread is the same", async () => {
    const gate = deferred<void>();
    const t = setUp({ render: async () => gate.promise.then(() => ({ width: 7, height: 10, close() {} }) as unknown as ImageBitmap) });
    t.readBefore();
    t.keep("5,6,2");
    const opening = t.reader.open(PATH);
    await flush();
    expect(t.reader.currentPath).toBe(PATH);
    expect(t.shown()).toEqual(["kept:5,6,2", "kept:5,6,2"]);
    gate.resolve();
    await opening;
    expect(t.shown()).toEqual(["page 6", "page 7"]);
  });

  it("is taken away when the file cannot be opened", async () => {
    const t = setUp({ open: async () => Promise.reject(new Error("망가진 파일")) });
    t.readBefore();
    t.keep("5,6,2");
    await t.reader.open(PATH);
    expect(t.shown()).toEqual(["-", "-"]);
    expect(t.message()).toBe("PDF를 열 수 없어요.\n망가진 파일");
  });

  it.each([
    ["its load fails", (s: KeptPictureSources) => vi.mocked(s.load).mockRejectedValueOnce(new Error("disk"))],
    ["its decode fails", (s: KeptPictureSources) => vi.mocked(s.decode).mockRejectedValueOnce(new Error("bad jpeg"))],
    ["the book's facts cannot be read", (s: KeptPictureSources) => vi.mocked(s.fileInfo).mockRejectedValueOnce(new Error("gone"))],
  ])("is simply not there when %s, and the book opens as ever", async (_, breakIt) => {
    const t = setUp();
    t.readBefore();
    t.keep("5,6,2");
    breakIt(t.sources);
    await t.reader.open(PATH);
    expect(t.shown()).toEqual(["page 6", "page 7"]);
  });

  it.each([
    ["still shows if the file is not open yet", false, ["kept:5,6,2", "kept:5,6,2"], null],
    ["never covers pages drawn meanwhile", true, ["page 6", "page 7"], null],
  ])("late past the wait, it %s", async (_, isOpenFirst, sides, message) => {
    const doc = deferred<LoadedDocument>();
    const decoded = deferred<void>();
    const t = setUp({ open: () => doc.promise });
    t.readBefore();
    t.keep("5,6,2");
    const decode = t.sources.decode.getMockImplementation()!;
    t.sources.decode.mockImplementation(async () => decoded.promise.then(() => decode()));
    const opening = t.reader.open(PATH);
    await new Promise((resolve) => setTimeout(resolve, PICTURE_WAIT_MS + 50));
    // The reader showed without it rather than keep the library up any longer.
    expect([t.root.hidden, t.shown(), t.message()]).toEqual([false, ["-", "-"], TEXTS.opening]);
    if (isOpenFirst) {
      doc.resolve(portraitBook());
      await opening;
    }
    decoded.resolve();
    await flush();
    expect([t.shown(), t.message()]).toEqual([sides, message]);
    expect(t.bitmaps[0].close).toHaveBeenCalled();
    doc.resolve(portraitBook());
    await opening;
    expect(t.shown()).toEqual(["page 6", "page 7"]);
  });

  it("is not shown when the reader closed while it was fetched", async () => {
    const t = setUp();
    t.readBefore();
    t.keep("5,6,2");
    const beforeShow = vi.fn();
    const opening = t.reader.open(PATH, beforeShow);
    t.reader.close();
    await opening;
    expect([beforeShow.mock.calls.length, t.reader.isActive, t.root.hidden]).toEqual([0, false, true]);
    expect(t.shown()).toEqual(["-", "-"]);
  });
});

describe("keeping the picture", () => {
  beforeEach(() => {
    for (const view of views.splice(0)) view.close();
  });

  /** Waits past the rest (1 s) and the save it leads to. */
  const rest = () => new Promise((resolve) => setTimeout(resolve, 1100));

  it("keeps the spread once it rests, one picture per book that the next spread replaces", async () => {
    const t = setUp();
    t.readBefore();
    await t.reader.open(PATH);
    expect(t.sources.save).not.toHaveBeenCalled();
    await rest();
    const key = coverKey(PATH, FACTS);
    expect(t.sources.save).toHaveBeenCalledTimes(1);
    expect(t.sources.save).toHaveBeenLastCalledWith(key, "5,6,2", new Uint8Array([14, 10]));
    // The sheet at device pixels on the reader's backdrop, each page against the spine.
    expect(t.drawn).toEqual([
      ["fillRect", 0, 0, 1400, 1000],
      ["drawImage", "6", 0, 0, 700, 1000],
      ["drawImage", "7", 700, 0, 700, 1000],
    ]);

    window.dispatchEvent(new KeyboardEvent("keydown", { code: "ArrowRight", cancelable: true, bubbles: true }));
    await rest();
    expect(t.sources.save).toHaveBeenCalledTimes(2);
    expect(t.sources.save).toHaveBeenLastCalledWith(key, "7,8,2", expect.any(Uint8Array));
    expect([...t.kept.keys()]).toEqual([key]);

    // Resting again where it was kept keeps nothing new.
    await t.reader.goToSpread(t.reader.state.spread);
    await rest();
    expect(t.sources.save).toHaveBeenCalledTimes(2);
  });

  it("keeps night pages' picture apart from the day's, and none of a trimmed book", async () => {
    const t = setUp();
    const key = coverKey(PATH, FACTS);
    t.readBefore();
    t.keep("5,6,2");
    t.store.updateSettings({ nightPages: true });
    await t.reader.open(PATH);
    // The day's picture is not asked for at night.
    expect(t.sources.load).toHaveBeenLastCalledWith(key, "5,6,2,night");
    expect(t.sources.decode).not.toHaveBeenCalled();
    await rest();
    expect(t.sources.save).toHaveBeenLastCalledWith(key, "5,6,2,night", expect.any(Uint8Array));
    t.reader.close();

    t.store.updateSettings({ nightPages: false });
    t.store.update(PATH, { isTrimmed: true });
    t.sources.load.mockClear();
    t.sources.save.mockClear();
    await t.reader.open(PATH);
    await rest();
    expect(t.sources.load).not.toHaveBeenCalled();
    expect(t.sources.save).not.toHaveBeenCalled();
  });

  it("keeps nothing of a spread left before it rested, of a book behind a password, or after the close", async () => {
    const t = setUp();
    t.readBefore();
    await t.reader.open(PATH);
    await new Promise((resolve) => setTimeout(resolve, 300));
    await t.reader.goToSpread(0);
    await new Promise((resolve) => setTimeout(resolve, 300));
    t.reader.close();
    await rest();
    expect(t.sources.save).not.toHaveBeenCalled();

    const locked = "/b/locked.pdf";
    t.readBefore(locked);
    await t.reader.open(locked);
    await rest();
    expect(t.sources.save).not.toHaveBeenCalled();
  });

  it("keeps nothing while a page failed or is still on its way", async () => {
    vi.spyOn(console, "warn").mockImplementation(() => {});
    const t = setUp({ render: async () => Promise.reject(new Error("bad page")) });
    t.readBefore();
    await t.reader.open(PATH);
    await rest();
    expect(t.sources.save).not.toHaveBeenCalled();
  });
});
