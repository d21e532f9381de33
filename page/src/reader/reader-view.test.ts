// @vitest-environment happy-dom
import { beforeEach, describe, expect, it, vi } from "vitest";
import pageHtml from "../../index.html?raw";
import { LibraryStore } from "../shared/library-store";
import { tick } from "../test-support/tick";
import { deferred } from "../test-support/deferred";
import type { LoadedDocument } from "../pdf/types";
import { ReaderView, screenRenderHeight, TEXTS, type ReaderOptions } from "./reader-view";

vi.mock("../pdf/pdf", () => ({ renderBitmap: async () => null }));

function book(pageCount: number, path = "/b/book.pdf", isLandscape = false): LoadedDocument {
  return { path, pdf: {} as LoadedDocument["pdf"], pageCount, pageAspect: isLandscape ? 1.4 : 0.7, isLandscape };
}

// Every view listens on the window: earlier tests' views are closed so they stay out of the way.
const views: ReaderView[] = [];

const flush = () => tick(5);

function setUp(docs: Record<string, LoadedDocument | string>, options: Partial<ReaderOptions> = {}) {
  document.body.innerHTML = new DOMParser().parseFromString(pageHtml, "text/html").body.innerHTML;
  matchMedia("(prefers-reduced-motion: reduce)");
  const store = new LibraryStore({ saveLibrary: async () => null, now: () => 5 });
  const root = document.querySelector<HTMLElement>('[data-view="reader"]')!;
  const rendered: number[] = [];
  const back = vi.fn();
  const reader = new ReaderView({
    root,
    store,
    onBack: back,
    openBook: async (path) => {
      const found = docs[path];
      if (found === undefined || typeof found === "string") throw found ?? new Error("없음");
      return found;
    },
    render: async (_doc, page) => {
      rendered.push(page);
      return { width: page + 1, height: 10, close() {} } as unknown as ImageBitmap;
    },
    // Turns without animation: the clock jumps a second per frame.
    clock: (() => {
      let now = 0;
      return { now: () => (now += 1000), nextFrame: () => Promise.resolve() };
    })(),
    ...options,
  });
  views.push(reader);
  const q = <T extends Element>(selector: string) => root.querySelector(selector) as T;
  const label = () => q<HTMLElement>("[data-page-label]").textContent;
  const press = (code: string, init: KeyboardEventInit = {}) => {
    const event = new KeyboardEvent("keydown", { code, cancelable: true, bubbles: true, ...init });
    const bubbled = vi.fn();
    window.addEventListener("keydown", bubbled, { once: true });
    window.dispatchEvent(event);
    window.removeEventListener("keydown", bubbled);
    return { prevented: event.defaultPrevented, bubbled: bubbled.mock.calls.length > 0 };
  };
  return { store, reader, root, q, label, press, rendered, back };
}

describe("ReaderView", () => {
  beforeEach(() => {
    vi.restoreAllMocks();
    for (const view of views.splice(0)) view.close();
  });

  it("opens at the stored page, clamped to the book, and records the book's facts", async () => {
    const t = setUp({ "/b/book.pdf": book(6) });
    t.store.add(["/b/book.pdf"]);
    t.store.update("/b/book.pdf", { lastPage: 7 });
    await t.reader.open("/b/book.pdf");
    expect(t.reader.isActive).toBe(true);
    expect(t.root.hidden).toBe(false);
    expect(t.reader.state.spread).toBe(3);
    expect(t.label()).toBe("6 / 6쪽");
    const stored = t.store.find("/b/book.pdf")!;
    expect([stored.lastPage, stored.pageCount, stored.pageAspect, stored.finishedAt]).toEqual([5, 6, 0.7, expect.any(Number)]);
    expect(t.q<HTMLInputElement>("[data-page-slider]").max).toBe("3");
    expect(t.q<HTMLElement>("[data-reader-message]").hidden).toBe(true);
    expect(t.q<HTMLElement>("[data-reader-hint]").textContent).toBe(TEXTS.hint);
    expect(t.q<HTMLElement>("[data-cover-toggle]").title).toBe(TEXTS.coverTooltip);
  });

  it("shows the failure with its reason and stays without a document", async () => {
    const t = setUp({ "/b/bad.pdf": "Invalid PDF structure." });
    await t.reader.open("/b/bad.pdf");
    expect(t.q<HTMLElement>("[data-reader-message]").textContent).toBe("PDF를 열 수 없어요.\nInvalid PDF structure.");
    expect(t.q<HTMLElement>("[data-reader-message]").hidden).toBe(false);
    expect(t.q<HTMLInputElement>("[data-page-slider]").disabled).toBe(true);
    expect(t.label()).toBe("");
    expect(t.reader.currentPath).toBeNull();
    expect(t.press("ArrowRight")).toEqual({ prevented: true, bubbled: false });
    expect(t.reader.state.spread).toBe(0);
  });

  it("sets finishedAt once on the last spread and never clears it", async () => {
    const t = setUp({ "/b/book.pdf": book(6) });
    let now = 100;
    vi.spyOn(Date, "now").mockImplementation(() => now);
    t.store.add(["/b/book.pdf"]);
    await t.reader.open("/b/book.pdf");
    expect(t.store.find("/b/book.pdf")!.finishedAt).toBeNull();
    t.press("End");
    await flush();
    expect(t.store.find("/b/book.pdf")!.finishedAt).toBe(100);
    now = 200;
    t.press("Home");
    await flush();
    t.press("End");
    await flush();
    expect(t.store.find("/b/book.pdf")!.finishedAt).toBe(100);
    expect(t.store.find("/b/book.pdf")!.lastPage).toBe(5);
  });

  it("turns by keys and ignores a fourth press once the queued turns reach the end", async () => {
    const t = setUp({ "/b/book.pdf": book(6) });
    await t.reader.open("/b/book.pdf");
    for (let i = 0; i < 4; i++) t.press("ArrowRight");
    await flush();
    expect(t.reader.state.spread).toBe(3);
    t.press("Backspace");
    await flush();
    expect(t.label()).toBe("4-5 / 6쪽");
  });

  it("lets unhandled and modified keys through, consumes zoom keys even without a document", async () => {
    const t = setUp({ "/b/book.pdf": book(6) });
    expect(t.press("ArrowRight")).toEqual({ prevented: false, bubbled: true });
    await t.reader.open("/b/nothing.pdf");
    expect(t.press("Equal", { ctrlKey: true })).toEqual({ prevented: true, bubbled: false });
    expect(t.press("KeyO", { ctrlKey: true })).toEqual({ prevented: false, bubbled: true });
    expect(t.press("KeyF", { ctrlKey: true, metaKey: true })).toEqual({ prevented: true, bubbled: true });
    expect(t.press("Escape")).toEqual({ prevented: true, bubbled: false });
  });

  it("switching the lone cover keeps the first page in view", async () => {
    const t = setUp({ "/b/book.pdf": book(6) });
    t.store.add(["/b/book.pdf"]);
    t.store.update("/b/book.pdf", { lastPage: 3, isCoverSingle: false });
    await t.reader.open("/b/book.pdf");
    expect(t.label()).toBe("3-4 / 6쪽");
    t.q<HTMLButtonElement>("[data-cover-toggle]").click();
    await flush();
    expect(t.label()).toBe("2-3 / 6쪽");
    expect(t.q<HTMLElement>("[data-cover-toggle]").textContent).toBe(TEXTS.coverOn);
    expect(t.q<HTMLElement>("[data-cover-toggle]").getAttribute("aria-pressed")).toBe("true");
    expect(t.store.find("/b/book.pdf")!.isCoverSingle).toBe(true);
  });

  it("reads a landscape document a page at a time without the cover toggle", async () => {
    const t = setUp({ "/b/wide.pdf": book(3, "/b/wide.pdf", true) });
    t.store.add(["/b/wide.pdf"]);
    t.store.update("/b/wide.pdf", { isCoverSingle: false });
    await t.reader.open("/b/wide.pdf");
    expect(t.label()).toBe("1 / 3쪽");
    expect(t.q<HTMLElement>("[data-sheet]").classList.contains("is-single")).toBe(true);
    expect(t.q<HTMLElement>("[data-cover-toggle]").hidden).toBe(true);
    t.press("PageDown");
    await flush();
    expect(t.label()).toBe("2 / 3쪽");
  });

  it("a newer open wins over an older one still loading; closing ignores a late open", async () => {
    const t = setUp({});
    let finishA: (doc: LoadedDocument) => void = () => {};
    const docs: Record<string, Promise<LoadedDocument>> = {
      "/a.pdf": new Promise((resolve) => (finishA = resolve)),
      "/b.pdf": Promise.resolve(book(4, "/b.pdf")),
    };
    const reader = new ReaderView({
      root: t.root,
      store: t.store,
      onBack: () => {},
      openBook: (path) => docs[path],
      render: async () => null as unknown as ImageBitmap,
    });
    views.push(reader);
    const first = reader.open("/a.pdf");
    await reader.open("/b.pdf");
    finishA(book(10, "/a.pdf"));
    await first;
    expect(reader.currentPath).toBe("/b.pdf");
    reader.close();
    expect(reader.isActive).toBe(false);
    expect(t.root.hidden).toBe(true);
  });

  it("the back button calls back", () => {
    const t = setUp({});
    t.q<HTMLButtonElement>("[data-back]").click();
    expect(t.back).toHaveBeenCalledTimes(1);
  });
});

describe("the layout menu and its keys", () => {
  beforeEach(() => {
    for (const view of views.splice(0)) view.close();
  });

  /** What the reader shows: the label, and the 1-based page on each canvas ("-" for none). */
  function shown(t: ReturnType<typeof setUp>) {
    const page = (side: string) => t.q<HTMLCanvasElement>(`[data-page="${side}"]`).dataset.pageNumber ?? "-";
    return `${t.label()} ${page("left")}|${page("right")}`;
  }
  const checks = (t: ReturnType<typeof setUp>) =>
    ["rtl", "one-page", "shift", "cover"].map((name) => {
      const item = t.q<HTMLButtonElement>(`[data-layout-${name}]`);
      return `${item.getAttribute("aria-checked")}${item.disabled ? " disabled" : ""}`;
    });

  async function opened(lastPage: number, fields = {}) {
    const t = setUp({ "/b/book.pdf": book(12) });
    t.store.add(["/b/book.pdf"]);
    t.store.update("/b/book.pdf", { lastPage, lastOpenedAt: 1, ...fields });
    await t.reader.open("/b/book.pdf");
    await flush();
    return t;
  }

  it("opens, shows each setting, applies the chosen one with the page kept, and keeps it with the book", async () => {
    const t = await opened(3);
    const menu = t.q<HTMLButtonElement>("[data-layout-menu]");
    const list = t.q<HTMLElement>("[data-layout-menu-list]");
    expect([menu.textContent, list.hidden, menu.disabled]).toEqual([TEXTS.layoutMenu, true, false]);
    expect(t.q<HTMLElement>("[data-layout-shift]").textContent).toBe(TEXTS.layoutShift);
    expect(shown(t)).toBe("4-5 / 12쪽 4|5");
    expect(checks(t)).toEqual(["false", "false", "false", "true"]);

    const choose = async (name: string) => {
      menu.click();
      expect([list.hidden, menu.getAttribute("aria-expanded")]).toEqual([false, "true"]);
      t.q<HTMLButtonElement>(`[data-layout-${name}]`).click();
      expect([list.hidden, menu.getAttribute("aria-expanded")]).toEqual([true, "false"]);
      await flush();
    };
    await choose("rtl");
    expect([shown(t), t.q<HTMLInputElement>("[data-page-slider]").dir]).toEqual(["4-5 / 12쪽 5|4", "rtl"]);
    expect(checks(t)).toEqual(["true", "false", "false", "true"]);
    await choose("one-page");
    expect(shown(t)).toBe("4 / 12쪽 4|-");
    expect(checks(t)).toEqual(["true", "true", "false disabled", "true disabled"]);
    await choose("one-page");
    await choose("shift");
    expect(shown(t)).toBe("4 / 12쪽 4|-");
    expect(checks(t)).toEqual(["true", "false", "true", "true"]);
    // The next spread pairs one page later.
    t.press("ArrowLeft");
    await flush();
    expect(shown(t)).toBe("5-6 / 12쪽 6|5");
    expect(checks(t)[2]).toBe("false");
    const stored = t.store.find("/b/book.pdf")!;
    expect([stored.isRightToLeft, stored.isOnePage, stored.lonePages, stored.lastPage]).toEqual([true, undefined, [4], 4]);
    await choose("rtl");
    expect([shown(t), t.q<HTMLInputElement>("[data-page-slider]").dir]).toEqual(["5-6 / 12쪽 5|6", "ltr"]);
    expect(t.store.find("/b/book.pdf")!.isRightToLeft).toBeUndefined();
  });

  it("does the same from the keys, and Escape closes the menu before it touches fullscreen", async () => {
    const t = await opened(3);
    const steps: [string, string][] = [
      ["KeyR", "4-5 / 12쪽 5|4"],
      ["ArrowRight", "2-3 / 12쪽 3|2"],
      ["KeyP", "2 / 12쪽 2|-"],
      ["KeyP", "2-3 / 12쪽 3|2"],
      ["KeyC", "1-2 / 12쪽 2|1"],
      ["KeyO", "1 / 12쪽 1|-"],
      ["KeyC", "1 / 12쪽 1|-"],
      ["KeyP", "1 / 12쪽 1|-"],
      ["ArrowLeft", "2 / 12쪽 2|-"],
      ["KeyO", "1-2 / 12쪽 2|1"],
    ];
    for (const [code, after] of steps) {
      expect(t.press(code)).toEqual({ prevented: true, bubbled: false });
      await flush();
      expect(shown(t), code).toBe(after);
    }
    t.q<HTMLButtonElement>("[data-layout-menu]").click();
    const escape = new KeyboardEvent("keydown", { code: "Escape", cancelable: true, bubbles: true });
    const reader = vi.fn();
    window.addEventListener("keydown", reader, { capture: true, once: true });
    window.dispatchEvent(escape);
    window.removeEventListener("keydown", reader, { capture: true });
    expect([t.q<HTMLElement>("[data-layout-menu-list]").hidden, escape.defaultPrevented, reader.mock.calls.length]).toEqual([true, true, 0]);
  });

  it("starts a book the file says reads right to left that way, once, and the record wins after", async () => {
    const asked: string[] = [];
    const t = setUp(
      { "/b/manga.pdf": book(12, "/b/manga.pdf"), "/b/plain.pdf": book(12, "/b/plain.pdf") },
      {
        prefersRightToLeft: async (doc) => {
          asked.push(doc.path);
          return doc.path === "/b/manga.pdf";
        },
      },
    );
    t.store.add(["/b/manga.pdf", "/b/plain.pdf"]);
    await t.reader.open("/b/manga.pdf");
    await flush();
    expect([t.reader.state.isRightToLeft, t.store.find("/b/manga.pdf")!.isRightToLeft]).toEqual([true, true]);
    expect(t.q<HTMLElement>("[data-layout-rtl]").getAttribute("aria-checked")).toBe("true");
    t.press("KeyR");
    await flush();
    await t.reader.open("/b/plain.pdf");
    await t.reader.open("/b/manga.pdf");
    await flush();
    expect([t.reader.state.isRightToLeft, t.store.find("/b/manga.pdf")!.isRightToLeft]).toEqual([false, undefined]);
    expect(asked).toEqual(["/b/manga.pdf", "/b/plain.pdf"]);
  });

  it("drops the lone pages past the end of a file that got shorter", async () => {
    const t = await opened(0, { lonePages: [3, 9, 12, 20] });
    expect(t.store.find("/b/book.pdf")!.lonePages).toEqual([3, 9, 12]);
    expect(t.reader.state.lonePages).toEqual([3, 9, 12]);
  });
});

describe("screenRenderHeight", () => {
  it.each([
    [800, 1, 1000],
    [1080, 1.5, 1620],
    [1440, 2, 2400],
    [1080, 1.25, 1350],
  ])("a screen %d CSS px tall at ratio %d renders at %d", (height, ratio, expected) => {
    expect(screenRenderHeight(height, ratio)).toBe(expected);
  });

  it("draws a trimmed book trimmed from its first frame, from the stored boxes, and T turns trimming off and on", async () => {
    const stored = deferred<unknown>();
    const loads: string[] = [];
    const t = setUp(
      { "/b/scan.pdf": book(6, "/b/scan.pdf") },
      {
        render: async () => ({ width: 100, height: 150, close() {} }) as unknown as ImageBitmap,
        trimStore: { load: (path) => (loads.push(path), stored.promise), save: async () => null },
      },
    );
    t.store.add(["/b/scan.pdf"]);
    t.store.update("/b/scan.pdf", { isTrimmed: true, lastPage: 1, lastOpenedAt: 1 });
    const opened = t.reader.open("/b/scan.pdf");
    await flush();
    const canvases = [t.q<HTMLCanvasElement>('[data-page="left"]'), t.q<HTMLCanvasElement>('[data-page="right"]')];
    // Nothing is drawn before the stored boxes are in.
    expect(loads).toEqual(["/b/scan.pdf"]);
    expect(canvases.map((canvas) => canvas.dataset.pageNumber)).toEqual([undefined, undefined]);
    stored.resolve([
      { page: 2, box: [0.2, 0.1, 0.6, 0.7] },
      { page: 3, box: [0.1, 0.2, 0.7, 0.7] },
    ]);
    await opened;
    await flush();
    expect(canvases.map((canvas) => [canvas.dataset.pageNumber, canvas.dataset.trim, canvas.width, canvas.height])).toEqual([
      ["2", "0.2 0.1 0.6 0.8", 60, 120],
      ["3", "0.1 0.1 0.7 0.8", 70, 120],
    ]);
    expect(t.q<HTMLElement>("[data-trim-toggle]").getAttribute("aria-checked")).toBe("true");
    expect(t.press("KeyT").prevented).toBe(true);
    await flush();
    expect(canvases.map((canvas) => [canvas.dataset.trim, canvas.width])).toEqual([[undefined, 100], [undefined, 100]]);
    expect(t.store.find("/b/scan.pdf")!.isTrimmed).toBeUndefined();
    t.press("KeyT");
    await flush();
    expect(canvases.map((canvas) => canvas.dataset.trim)).toEqual(["0.2 0.1 0.6 0.8", "0.1 0.1 0.7 0.8"]);
    expect(t.store.find("/b/scan.pdf")!.isTrimmed).toBe(true);
  });
});
