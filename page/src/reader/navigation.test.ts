// @vitest-environment happy-dom
// The table of contents, the page overview and the go-to field in the reader,
// with a fake outline and renderer.
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import pageHtml from "../../index.html?raw";
import { LibraryStore } from "../shared/library-store";
import type { OutlineEntry } from "../pdf/outline";
import type { LoadedDocument } from "../pdf/types";
import { ReaderView, TEXTS, type ReaderOptions } from "./reader-view";
import { SCROLL_REST_MS, THUMB_HEIGHT } from "./controls/page-overview";

vi.mock("../pdf/pdf", () => ({ renderBitmap: async () => null, readOutline: async () => [] }));

const PATH = "/b/book.pdf";
const book = (pageCount: number, isLandscape = false): LoadedDocument => ({
  path: PATH,
  pdf: {} as LoadedDocument["pdf"],
  pageCount,
  pageAspect: isLandscape ? 1.4 : 0.7,
  isLandscape,
});
const e = (title: string, page: number | null, children: OutlineEntry[] = []): OutlineEntry => ({ title, page, children });

// A 12-page book; with the lone cover its spreads are [-,0] [1,2] [3,4] … [11,-].
const OUTLINE = [
  e("표지", 0),
  e("1부", 1, [e("1장", 3, [e("1.1", 4), e("깨진 항목", null)]), e("2장", 7)]),
  e("부록", 10),
];

const views: ReaderView[] = [];

const flush = async () => {
  for (let i = 0; i < 5; i++) await new Promise((resolve) => setTimeout(resolve, 0));
};

function setUp(
  options: {
    outline?: (doc: LoadedDocument) => Promise<OutlineEntry[]>;
    store?: LibraryStore;
    doc?: LoadedDocument;
    render?: ReaderOptions["render"];
  } = {},
) {
  document.body.innerHTML = new DOMParser().parseFromString(pageHtml, "text/html").body.innerHTML;
  matchMedia("(prefers-reduced-motion: reduce)");
  const store = options.store ?? new LibraryStore({ saveLibrary: async () => null, now: () => 5 });
  store.add([PATH]);
  const root = document.querySelector<HTMLElement>('[data-view="reader"]')!;
  const reader = new ReaderView({
    root,
    store,
    onBack: () => {},
    openBook: async () => options.doc ?? book(12),
    render: options.render ?? (async (_doc, page, height) => ({ width: Math.round(height * 0.7), height, page, close() {} }) as unknown as ImageBitmap),
    outline: options.outline ?? (async () => OUTLINE),
    clock: (() => {
      let now = 0;
      return { now: () => (now += 1000), nextFrame: () => Promise.resolve() };
    })(),
  });
  views.push(reader);
  const q = <T extends Element = HTMLElement>(selector: string) => root.querySelector(selector) as T;
  const all = (selector: string) => [...root.querySelectorAll<HTMLElement>(selector)];
  /** A key pressed where the focus is, as the engine sends it. */
  const press = (code: string, init: KeyboardEventInit = {}) => {
    const target = document.activeElement ?? document.body;
    const event = new KeyboardEvent("keydown", { code, key: code, cancelable: true, bubbles: true, ...init });
    target.dispatchEvent(event);
    return event.defaultPrevented;
  };
  const open = async () => {
    await reader.open(PATH);
    await flush();
  };
  const items = () => all("[data-outline-item]");
  const item = (title: string) => items().find((el) => el.textContent === title)!;
  return { store, reader, root, q, all, press, open, items, item, label: () => q("[data-page-label]").textContent };
}

beforeEach(() => {
  vi.restoreAllMocks();
  for (const view of views.splice(0)) view.close();
});

describe("the table of contents", () => {
  it.each<[string, (doc: LoadedDocument) => Promise<OutlineEntry[]>]>([
    ["without an outline", async () => []],
    ["whose outline cannot be read", async () => Promise.reject(new Error("broken /Outlines"))],
    [
      "whose outline reader throws at once",
      () => {
        throw new Error("no outline support");
      },
    ],
  ])("a book %s opens, with the button disabled and saying why", async (_, outline) => {
    const t = setUp({ outline });
    await t.open();
    expect(t.label()).toBe("1 / 12쪽");
    const button = t.q<HTMLButtonElement>("[data-outline-toggle]");
    expect([button.disabled, button.title, button.textContent]).toEqual([true, TEXTS.outlineNone, "목차"]);
    t.press("F9");
    expect(t.q("[data-outline]").hidden).toBe(true);
  });

  it("lists every entry from the start, collapsed except down to the chapter being read", async () => {
    const t = setUp();
    t.store.update(PATH, { lastPage: 4 });
    await t.open();
    expect(t.label()).toBe("4-5 / 12쪽");
    t.q<HTMLButtonElement>("[data-outline-toggle]").click();
    expect(t.q("[data-outline]").hidden).toBe(false);
    expect(t.items().map((el) => [el.textContent, el.dataset.page ?? null])).toEqual([
      ["표지", "1"],
      ["1부", "2"],
      ["1장", "4"],
      ["1.1", "5"],
      ["깨진 항목", null],
      ["2장", "8"],
      ["부록", "11"],
    ]);
    expect(t.item("깨진 항목").getAttribute("aria-disabled")).toBe("true");
    const current = t.items().filter((el) => el.getAttribute("aria-current") === "true");
    expect(current.map((el) => el.textContent)).toEqual(["1.1"]);
    // Open down to 1.1; 2장 sits in the open 1부, but nothing below it is hidden since it has no children.
    const shown = (title: string) => t.item(title).closest("[role=group][hidden]") === null;
    expect(["표지", "1부", "1장", "1.1", "깨진 항목", "2장", "부록"].map(shown)).toEqual([true, true, true, true, true, true, true]);
    expect([t.item("1부").getAttribute("aria-expanded"), t.item("1장").getAttribute("aria-expanded")]).toEqual(["true", "true"]);
  });

  it("starts collapsed when the chapter being read is at the top", async () => {
    const t = setUp();
    await t.open();
    t.press("F9");
    expect(t.item("표지").getAttribute("aria-current")).toBe("true");
    expect(t.item("1.1").closest("[role=group][hidden]")).not.toBeNull();
    expect(t.item("1부").getAttribute("aria-expanded")).toBe("false");
  });

  it("follows the keyboard: F9 opens with the focus on the current entry, arrows move and fold, Enter jumps, Escape closes", async () => {
    const t = setUp();
    await t.open();
    t.press("F9");
    expect(document.activeElement).toBe(t.item("표지"));
    t.press("ArrowDown");
    expect(document.activeElement).toBe(t.item("1부"));
    // Arrows belong to the tree while it has the focus: no turn.
    t.press("ArrowRight");
    await flush();
    expect(t.label()).toBe("1 / 12쪽");
    expect(t.item("1부").getAttribute("aria-expanded")).toBe("true");
    t.press("ArrowRight");
    expect(document.activeElement).toBe(t.item("1장"));
    t.press("ArrowDown");
    expect(document.activeElement).toBe(t.item("2장"));
    t.press("Enter");
    await flush();
    expect(t.label()).toBe("8-9 / 12쪽");
    expect(t.store.find(PATH)!.lastPage).toBe(7);
    expect(t.item("2장").getAttribute("aria-current")).toBe("true");
    expect(document.activeElement).toBe(t.item("2장"));
    // An entry that leads nowhere does nothing.
    for (const code of ["ArrowUp", "ArrowRight", "ArrowDown", "ArrowDown"]) t.press(code);
    expect(document.activeElement).toBe(t.item("깨진 항목"));
    t.press("Enter");
    await flush();
    expect(t.label()).toBe("8-9 / 12쪽");
    // Left folds the chapter and brings the focus up to it.
    t.press("ArrowLeft");
    t.press("ArrowLeft");
    expect(document.activeElement).toBe(t.item("1장"));
    expect(t.item("1.1").closest("[role=group][hidden]")).not.toBeNull();
    t.press("Escape");
    expect(t.q("[data-outline]").hidden).toBe(true);
    expect(t.q("[data-outline]").contains(document.activeElement)).toBe(false);
    // The book has the keys again.
    t.press("ArrowRight");
    await flush();
    expect(t.label()).toBe("10-11 / 12쪽");
    expect(t.store.settings.outlineOpen).toBe(false);
  });

  it("a click jumps by the same rules as every jump and leaves the keys with the book", async () => {
    const t = setUp();
    await t.open();
    t.press("F9");
    t.item("1부").click();
    await flush();
    // Page 2 shares a spread with page 3 behind the lone cover.
    expect(t.label()).toBe("2-3 / 12쪽");
    expect(t.item("1부").getAttribute("aria-current")).toBe("true");
    // F9 had put the focus in the panel; after a click the arrows turn pages again.
    expect(t.q("[data-outline]").contains(document.activeElement)).toBe(false);
    t.press("ArrowRight");
    await flush();
    expect(t.label()).toBe("4-5 / 12쪽");
    t.item("깨진 항목").click();
    await flush();
    expect(t.label()).toBe("4-5 / 12쪽");
    t.q<HTMLButtonElement>("[data-cover-toggle]").click();
    await flush();
    t.item("부록").click();
    await flush();
    expect(t.label()).toBe("11-12 / 12쪽");
    expect(t.store.find(PATH)!.lastPage).toBe(10);
  });

  it("a click on the fold mark folds without jumping", async () => {
    const t = setUp();
    await t.open();
    t.press("F9");
    t.item("1부").querySelector<HTMLElement>("[data-outline-twisty]")!.click();
    await flush();
    expect(t.item("1부").getAttribute("aria-expanded")).toBe("true");
    expect(t.item("1장").closest("[role=group][hidden]")).toBeNull();
    expect(t.label()).toBe("1 / 12쪽");
  });

  it("marks the chapter being read as the pages turn", async () => {
    const t = setUp();
    await t.open();
    t.q<HTMLButtonElement>("[data-outline-toggle]").click();
    const marked = () => t.items().filter((el) => el.getAttribute("aria-current") === "true").map((el) => el.textContent);
    const seen: unknown[] = [];
    for (let i = 0; i < 6; i++) {
      seen.push(marked());
      t.press("ArrowRight");
      await flush();
    }
    // Spreads [-,0] [1,2] [3,4] [5,6] [7,8] [9,10]: the last page in view decides.
    expect(seen).toEqual([["표지"], ["1부"], ["1.1"], ["1.1"], ["2장"], ["부록"]]);
    expect(t.item("1.1").closest("[role=group][hidden]")).toBeNull();
  });

  it("is open or closed for every book alike, and after a restart", async () => {
    const saved: string[] = [];
    const store = new LibraryStore({ saveLibrary: async (json) => saved.push(json), now: () => 5 });
    let t = setUp({ store });
    await t.open();
    expect(t.q("[data-outline]").hidden).toBe(true);
    t.press("F9");
    expect(store.settings.outlineOpen).toBe(true);
    await store.flush();
    expect(JSON.parse(saved.at(-1)!).settings).toEqual({ outlineOpen: true });

    // A restart: a new store read from what was saved, and a new reader.
    t.reader.close();
    const restarted = new LibraryStore({ loadLibrary: async () => saved.at(-1)!, saveLibrary: async () => null });
    await restarted.load();
    t = setUp({ store: restarted });
    await t.open();
    expect(t.q("[data-outline]").hidden).toBe(false);
    expect(t.q("[data-outline-toggle]").getAttribute("aria-expanded")).toBe("true");
    // Opening it again did not take the focus from the book.
    expect(t.q("[data-outline]").contains(document.activeElement)).toBe(false);

    // A book without an outline shows no panel but leaves the setting as it was.
    t.reader.close();
    t = setUp({ store: restarted, outline: async () => [] });
    await t.open();
    expect(t.q("[data-outline]").hidden).toBe(true);
    expect(restarted.settings.outlineOpen).toBe(true);
  });

  it("shows nothing of the previous book while the next one opens", async () => {
    let finish: (entries: OutlineEntry[]) => void = () => {};
    let calls = 0;
    const t = setUp({
      outline: () => (++calls === 1 ? Promise.resolve(OUTLINE) : new Promise((resolve) => (finish = resolve))),
    });
    await t.open();
    t.press("F9");
    expect(t.items()).toHaveLength(7);
    await t.reader.open(PATH);
    expect(t.items()).toHaveLength(0);
    expect(t.q<HTMLButtonElement>("[data-outline-toggle]").disabled).toBe(true);
    finish([e("새 책", 0)]);
    await flush();
    expect(t.items().map((el) => el.textContent)).toEqual(["새 책"]);
  });
});

describe("go to page", () => {
  afterEach(() => {
    vi.useRealTimers();
  });

  it("Ctrl+G turns the label into a field holding the page in view; Enter jumps there", async () => {
    const t = setUp();
    t.store.update(PATH, { lastPage: 3 });
    await t.open();
    expect(t.press("KeyG", { ctrlKey: true })).toBe(true);
    const field = t.q<HTMLInputElement>("[data-goto]");
    expect([field.hidden, t.q("[data-page-label]").hidden, field.value]).toEqual([false, true, "4"]);
    expect(document.activeElement).toBe(field);
    field.value = "9";
    t.press("Enter");
    await flush();
    expect([field.hidden, t.q("[data-page-label]").hidden, t.label()]).toEqual([true, false, "8-9 / 12쪽"]);
    expect(t.store.find(PATH)!.lastPage).toBe(7);
  });

  it("a click on the label opens the field; Escape and leaving it bring the label back", async () => {
    const t = setUp();
    await t.open();
    const field = t.q<HTMLInputElement>("[data-goto]");
    t.q("[data-page-label]").click();
    expect(field.hidden).toBe(false);
    t.press("Escape");
    expect([field.hidden, t.q("[data-page-label]").hidden]).toEqual([true, false]);
    t.q("[data-page-label]").click();
    field.blur();
    expect(field.hidden).toBe(true);
    expect(t.label()).toBe("1 / 12쪽");
  });

  it("keys typed into the field never turn pages", async () => {
    const t = setUp();
    await t.open();
    t.press("KeyG", { ctrlKey: true });
    for (const code of ["KeyA", "KeyD", "Space", "Backspace", "ArrowRight", "PageDown", "End", "KeyG", "F9"]) t.press(code);
    await flush();
    expect(t.label()).toBe("1 / 12쪽");
    expect(t.q("[data-outline]").hidden).toBe(true);
    expect(t.q("[data-overview]").hidden).toBe(true);
  });

  it.each(["0", "13", "abc", "", "4.5", "-1"])("%j is not a page: the field shakes and says which are, for 3 s, and nothing moves", async (typed) => {
    const t = setUp();
    await t.open();
    vi.useFakeTimers();
    t.press("KeyG", { ctrlKey: true });
    const field = t.q<HTMLInputElement>("[data-goto]");
    const error = t.q("[data-goto-error]");
    field.value = typed;
    t.press("Enter");
    await vi.advanceTimersByTimeAsync(10);
    expect(field.hidden).toBe(false);
    expect(field.classList.contains("is-shaking")).toBe(true);
    expect([error.hidden, error.textContent]).toEqual([false, "1–12쪽 사이로 적어 주세요"]);
    expect(t.reader.state.spread).toBe(0);
    expect(t.store.find(PATH)!.lastPage).toBe(0);
    await vi.advanceTimersByTimeAsync(2900);
    expect(error.hidden).toBe(false);
    await vi.advanceTimersByTimeAsync(200);
    expect(error.hidden).toBe(true);
    expect(field.hidden).toBe(false);
  });
});

describe("the page overview", () => {
  it("shows every page spread by spread, the lone cover alone, the current spread marked", async () => {
    const t = setUp({ doc: book(5) });
    t.store.update(PATH, { lastPage: 2 });
    await t.open();
    expect(t.press("KeyG")).toBe(true);
    expect(t.q("[data-overview]").hidden).toBe(false);
    const spreads = t.all(".overview-spread").map((cell) =>
      [...cell.children].map((child) => (child as HTMLElement).dataset.page ?? "-"),
    );
    expect(spreads).toEqual([["-", "1"], ["2", "3"], ["4", "5"]]);
    expect(t.all("[data-overview-page]").map((thumb) => thumb.dataset.page)).toEqual(["1", "2", "3", "4", "5"]);
    expect(t.all(".overview-spread.is-current").map((cell) => cell.dataset.spread)).toEqual(["1"]);
    expect(document.activeElement).toBe(t.q('[data-overview-page][data-page="2"]'));
  });

  it("lays a one-page book out a page per cell", async () => {
    const t = setUp({ doc: book(3, true) });
    await t.open();
    t.q<HTMLButtonElement>("[data-overview-toggle]").click();
    expect(t.all(".overview-spread").map((cell) => cell.children.length)).toEqual([1, 1, 1]);
  });

  it("follows the book's layout: right to left, and the cover's pairing after a change made while closed", async () => {
    const t = setUp({ doc: book(6) });
    t.store.update(PATH, { isRightToLeft: true });
    await t.open();
    t.press("KeyG");
    const spreads = () =>
      t.all(".overview-spread").map((cell) => [...cell.children].map((child) => (child as HTMLElement).dataset.page ?? "-"));
    // Each spread as the book shows it, first page on the right; the spreads run leftwards.
    expect(spreads()).toEqual([["1", "-"], ["3", "2"], ["5", "4"], ["-", "6"]]);
    expect(t.q(".overview-grid").dir).toBe("rtl");
    // The next page is to the left.
    t.press("ArrowLeft");
    expect(document.activeElement).toBe(t.q('[data-overview-page][data-page="2"]'));
    t.press("Escape");
    t.press("KeyR");
    await flush();
    t.press("KeyC");
    await flush();
    t.press("KeyG");
    expect(t.q(".overview-grid").dir).toBe("ltr");
    expect(spreads()).toEqual([["1", "2"], ["3", "4"], ["5", "6"]]);
  });

  it("a click on a thumbnail jumps and closes; Escape closes without moving", async () => {
    const t = setUp();
    await t.open();
    t.press("KeyG");
    t.q<HTMLElement>('[data-overview-page][data-page="6"]').click();
    await flush();
    expect([t.q("[data-overview]").hidden, t.label()]).toEqual([true, "6-7 / 12쪽"]);
    t.press("KeyG");
    t.press("Escape");
    await flush();
    expect([t.q("[data-overview]").hidden, t.label()]).toEqual([true, "6-7 / 12쪽"]);
  });

  it("takes the arrows while open: they move the focus, Enter jumps there", async () => {
    const t = setUp();
    await t.open();
    t.press("KeyG");
    t.press("ArrowRight");
    t.press("ArrowRight");
    t.press("ArrowRight");
    await flush();
    expect(t.label()).toBe("1 / 12쪽");
    expect(document.activeElement).toBe(t.q('[data-overview-page][data-page="4"]'));
    t.press("End");
    t.press("ArrowLeft");
    t.press("Enter");
    await flush();
    expect([t.q("[data-overview]").hidden, t.label()]).toEqual([true, "10-11 / 12쪽"]);
    // G opens and closes it again.
    t.press("KeyG");
    t.press("KeyG");
    expect(t.q("[data-overview]").hidden).toBe(true);
  });

  /** Rows of two spreads 200 px apart in a view 400 px tall; gives the stubs back. */
  const stubGridLayout = () => [
    vi.spyOn(HTMLElement.prototype, "offsetTop", "get").mockImplementation(function (this: HTMLElement) {
      return this.dataset.spread === undefined ? 0 : Math.floor(Number(this.dataset.spread) / 2) * 200;
    }),
    vi.spyOn(HTMLElement.prototype, "clientHeight", "get").mockImplementation(function (this: HTMLElement) {
      return this.hasAttribute("data-overview") ? 400 : 0;
    }),
  ];

  /** A reader whose thumbnail renders are counted, with fake timers and frames once the book is open. */
  async function withCountedThumbnails(run: (t: ReturnType<typeof setUp>, thumbnails: number[]) => Promise<void>) {
    const layout = stubGridLayout();
    const thumbnails: number[] = [];
    const t = setUp({
      render: async (_doc, page, height) => {
        if (height === THUMB_HEIGHT * devicePixelRatio) thumbnails.push(page);
        return { width: Math.round(height * 0.7), height, close() {} } as unknown as ImageBitmap;
      },
    });
    try {
      await t.open();
      vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout", "performance", "requestAnimationFrame"] });
      await run(t, thumbnails);
    } finally {
      vi.useRealTimers();
      for (const spy of layout) spy.mockRestore();
    }
  }

  it("starts no thumbnail before the grid's first frame is drawn", () =>
    withCountedThumbnails(async (t, thumbnails) => {
      t.press("KeyG");
      await vi.advanceTimersByTimeAsync(10);
      expect(thumbnails).toEqual([]);
      await vi.advanceTimersByTimeAsync(100);
      expect(thumbnails.length).toBeGreaterThan(0);
    }));

  it("starts no thumbnail while the wheel moves the view, and draws them once it has rested", () =>
    withCountedThumbnails(async (t, thumbnails) => {
      const wheel = () =>
        t.q("[data-overview]").dispatchEvent(new WheelEvent("wheel", { deltaY: 40, cancelable: true, bubbles: true }));
      wheel();
      t.press("KeyG");
      await vi.advanceTimersByTimeAsync(SCROLL_REST_MS - 50);
      wheel();
      await vi.advanceTimersByTimeAsync(SCROLL_REST_MS - 50);
      expect(thumbnails).toEqual([]);
      await vi.advanceTimersByTimeAsync(SCROLL_REST_MS);
      expect(thumbnails.length).toBeGreaterThan(0);
      expect(t.all("[data-overview-page][data-drawn]").length).toBeGreaterThan(0);
    }));
});
