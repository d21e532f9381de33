// @vitest-environment happy-dom
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import pageHtml from "../../index.html?raw";
import { LOADING, type CoverStatus } from "./cover-status";
import { newBook, serializeLibrary, type Book } from "../shared/library-document";
import { LibraryView } from "./library-view";
import type { ShelfGeometry, ShelfMeasure } from "./shelf-viewport";
import { LibraryStore } from "../shared/library-store";

/** Cover states set by the test; asked lists the lookups started. */
class FakeCovers {
  states = new Map<string, CoverStatus>();
  asked: string[] = [];
  get = (book: Pick<Book, "path">): CoverStatus => {
    if (!this.states.has(book.path)) {
      this.asked.push(book.path);
      this.states.set(book.path, LOADING);
    }
    return this.states.get(book.path)!;
  };
  peek = (path: string): CoverStatus | undefined => this.states.get(path);
  wanted: string[][] = [];
  moves = 0;
  moved = (): void => {
    this.moves++;
  };
  want = (paths: readonly string[]): void => {
    this.wanted.push([...paths]);
  };
}

/** A grid of fixed size whose visible band the test moves. */
class FakeGeometry implements ShelfGeometry {
  measured: ShelfMeasure = { width: 800, minCardWidth: 148, columnGap: 0, rowGap: 0, viewTop: 0, viewBottom: 1e6 };
  onMove: () => void = () => {};
  measure = () => ({ ...this.measured });
  textHeight = () => 100;
  watch(_grid: HTMLElement, onMove: () => void): void {
    this.onMove = onMove;
  }
  scrollTo(top: number, height: number): void {
    Object.assign(this.measured, { viewTop: top, viewBottom: top + height });
    this.onMove();
  }
}

function book(path: string, fields: Partial<Book> = {}): Book {
  return { ...newBook(path, 1), ...fields };
}

async function storeWith(books: Book[], lastBookPath: string | null = null): Promise<LibraryStore> {
  const text = serializeLibrary({ version: 1, books, lastBookPath });
  const store = new LibraryStore({ loadLibrary: async () => text, saveLibrary: async () => null, now: () => 1000 });
  await store.load();
  return store;
}

const root = () => document.querySelector<HTMLElement>('[data-view="library"]')!;
const $ = <T extends Element = HTMLElement>(selector: string) => root().querySelector<T>(selector)!;
const $$ = <T extends Element = HTMLElement>(selector: string) => [...root().querySelectorAll<T>(selector)];
const titles = () => $$(".book-card .book-title").map((title) => title.textContent);
const cardOf = (title: string) => $$(".book-card").find((card) => card.querySelector(".book-title")!.textContent === title)!;

let covers: FakeCovers;
let opened: string[];
let removed: string[];

beforeEach(() => {
  document.body.innerHTML = new DOMParser().parseFromString(pageHtml, "text/html").body.innerHTML;
  covers = new FakeCovers();
  opened = [];
  removed = [];
});

afterEach(() => {
  vi.restoreAllMocks();
});

function makeView(store: LibraryStore, geometry: ShelfGeometry = new FakeGeometry()): LibraryView {
  return new LibraryView({
    root: root(),
    store,
    covers,
    onOpen: (path) => opened.push(path),
    onRemove: (path) => removed.push(path),
    geometry,
  });
}

describe("LibraryView layout", () => {
  it("shows the empty state and still counts 0권", async () => {
    const view = makeView(await storeWith([]));
    view.show();
    expect($("[data-empty]").hidden).toBe(false);
    expect($("[data-shelf]").hidden).toBe(true);
    expect($("[data-continue]").hidden).toBe(true);
    expect($("[data-book-count]").textContent).toBe("0권");
  });

  it("fails on a missing element", async () => {
    $("[data-book-count]").remove();
    await expect(async () => makeView(await storeWith([]))).rejects.toThrow("화면 요소가 없습니다: [data-book-count]");
  });

  it("lists every book in display order and has no continue block when none was opened", async () => {
    const store = await storeWith(
      [book("/b/C.pdf", { addedAt: 50 }), book("/b/D.pdf", { addedAt: 70 }), book("/b/A.pdf", { lastOpenedAt: 200 })],
      "/b/gone.pdf",
    );
    makeView(store).show();
    expect(titles()).toEqual(["A", "D", "C"]);
    expect($("[data-book-count]").textContent).toBe("3권");
    expect($("[data-empty]").hidden).toBe(true);
    expect($("[data-continue]").hidden).toBe(false);
    expect($(".continue-title").textContent).toBe("A");

    makeView(await storeWith([book("/b/C.pdf"), book("/b/D.pdf")], "/b/gone.pdf")).show();
    expect($("[data-continue]").hidden).toBe(true);
    expect($("[data-continue]").children).toHaveLength(0);
  });

  it("builds cards and the continue block as the markup expects", async () => {
    const store = await storeWith([book("/b/책_하나.pdf", { lastOpenedAt: 5, pageCount: 10, lastPage: 4 })], "/b/책_하나.pdf");
    makeView(store).show();

    const card = $(".book-card");
    const open = card.querySelector<HTMLButtonElement>(".book-open")!;
    expect(open.type).toBe("button");
    expect(open.title).toBe("/b/책_하나.pdf");
    expect([...open.children].map((child) => child.className)).toEqual(["cover", "progress", "book-title", "book-meta"]);
    expect(card.querySelector(".book-meta")!.textContent).toBe("5 / 10쪽 · 44%");
    const remove = card.querySelector<HTMLButtonElement>(".book-remove")!;
    expect(remove.getAttribute("aria-label")).toBe("책 하나 서재에서 빼기");
    expect(remove.title).toBe("서재에서 빼기 (파일은 지우지 않아요)");
    expect(remove.querySelector("svg")!.getAttribute("viewBox")).toBe("0 0 16 16");
    expect(remove.querySelector("path")!.getAttribute("d")).toBe("M4 4l8 8M12 4l-8 8");
    expect(card.querySelector(".progress")!.getAttribute("aria-hidden")).toBe("true");

    const [cover, body] = [...$("[data-continue]").children] as HTMLElement[];
    expect(cover.className).toBe("continue-cover");
    expect(cover.getAttribute("aria-label")).toBe("책 하나 이어 읽기");
    expect([...body.children].map((child) => [child.className, child.textContent])).toEqual([
      ["continue-eyebrow", "이어 읽기"],
      ["continue-title", "책 하나"],
      ["progress", ""],
      ["continue-meta", "5 / 10쪽 · 44%"],
      ["button button-primary", "이어 읽기"],
    ]);
  });

  it.each([
    ["opened once on page 0 of 100", { lastOpenedAt: 1, pageCount: 100 }, "2%"],
    ["never opened", { pageCount: 100, lastPage: 50 }, "0%"],
    ["finished", { lastOpenedAt: 1, finishedAt: 2, pageCount: 100, lastPage: 3 }, "100%"],
    ["200 pages at 99", { lastOpenedAt: 1, pageCount: 200, lastPage: 99 }, `${(99 / 199) * 100}%`],
    ["opened, page count unknown", { lastOpenedAt: 1 }, "2%"],
  ])("progress of a book %s is %s", async (_, fields, width) => {
    makeView(await storeWith([book("/b/x.pdf", fields)])).show();
    expect($(".book-card .progress-fill").style.width).toBe(width);
  });

  it("gives a frame the page's shape, 0.72 until it is known", async () => {
    const store = await storeWith([book("/b/a.pdf"), book("/b/wide.pdf", { pageAspect: 1.25 })]);
    makeView(store).show();
    const aspect = (title: string) => parseFloat(cardOf(title).querySelector<HTMLElement>(".cover")!.style.aspectRatio);
    expect(aspect("a")).toBe(0.72);
    expect(aspect("wide")).toBe(1.25);
    store.update("/b/a.pdf", { pageCount: 3, pageAspect: 0.7 });
    expect(aspect("a")).toBe(0.7);
  });
});

describe("LibraryView covers", () => {
  it("shows the initial letter, whole even outside the basic plane, until a picture is ready", async () => {
    makeView(await storeWith([book("/b/𝄞악보.pdf"), book("/b/가나.pdf")])).show();
    const frame = cardOf("𝄞악보").querySelector<HTMLElement>(".cover")!;
    expect(frame.dataset.state).toBe("loading");
    expect(frame.querySelector(".cover-initial")!.textContent).toBe("𝄞");
    expect(cardOf("가나").querySelector(".cover-initial")!.textContent).toBe("가");
  });

  it("repaints both slots of the book to continue on one change, reusing the picture element", async () => {
    const path = "/b/a.pdf";
    const view = makeView(await storeWith([book(path, { lastOpenedAt: 1, pageCount: 4 })], path));
    view.show();
    covers.states.set(path, { status: "ready", url: "blob:one" });
    view.updateCover(path);
    const frames = $$(".cover");
    expect(frames).toHaveLength(2);
    for (const frame of frames) {
      expect(frame.dataset.state).toBe("ready");
      expect(frame.children).toHaveLength(1);
      const image = frame.querySelector<HTMLImageElement>("img.cover-image")!;
      expect([image.getAttribute("src"), image.alt, image.decoding]).toEqual(["blob:one", "", "sync"]);
    }
    const image = frames[1].querySelector("img");
    covers.states.set(path, { status: "ready", url: "blob:two" });
    view.updateCover(path);
    expect(frames[1].querySelector("img")).toBe(image);
    expect(image!.getAttribute("src")).toBe("blob:two");
  });

  it.each([
    ["missing", "파일을 찾을 수 없어요"],
    ["failed", "1 / 4쪽 · 0%"],
  ] as const)("a %s cover dims to the initial with the label %s", async (status, label) => {
    const path = "/b/a.pdf";
    const view = makeView(await storeWith([book(path, { lastOpenedAt: 1, pageCount: 4 })]));
    view.show();
    covers.states.set(path, { status: "ready", url: "blob:x" });
    view.updateCover(path);
    covers.states.set(path, { status });
    view.updateCover(path);
    const frame = $$(".book-card .cover")[0];
    expect(frame.dataset.state).toBe(status);
    expect([...frame.children].map((child) => child.className)).toEqual(["cover-initial"]);
    expect($(".book-meta").textContent).toBe(label);
  });

  it("ignores a cover change of a book without a card", async () => {
    const view = makeView(await storeWith([book("/b/a.pdf")]));
    view.show();
    expect(() => view.updateCover("/b/other.pdf")).not.toThrow();
  });

  it("builds and looks up only the rows near the visible band of a long shelf", async () => {
    const geometry = new FakeGeometry();
    // Two columns of 150 px; covers of 0.75 are 200 px high, cards 300 px.
    Object.assign(geometry.measured, { width: 300, viewTop: 0, viewBottom: 600 });
    const books = Array.from({ length: 100 }, (_, i) => book(`/b/${String(i).padStart(3, "0")}.pdf`, { addedAt: 1000 - i, pageAspect: 0.75 }));
    const store = await storeWith(books);
    makeView(store, geometry).show();

    // Rows up to a screen below the visible one: rows 0 to 4.
    expect(titles()).toEqual(books.slice(0, 10).map((b) => b.title));
    expect(covers.asked).toHaveLength(10);
    // Only the rows in view go first: rows 0 to 2, the third cut by the edge.
    expect(covers.wanted).toEqual([books.slice(0, 6).map((b) => b.path)]);
    expect($("[data-book-count]").textContent).toBe("100권");
    const grid = $("[data-book-grid]");
    expect([grid.style.paddingTop, grid.style.paddingBottom]).toEqual(["", `${50 * 300 - 1500}px`]);

    const kept = cardOf(books[9].title);
    geometry.scrollTo(1500, 600);
    // The band reaches from 900 to 2700: rows 2 (ending at 900) to 9.
    expect(titles()).toEqual(books.slice(4, 20).map((b) => b.title));
    expect(cardOf(books[9].title)).toBe(kept);
    expect(grid.style.paddingTop).toBe("600px");
    expect(covers.asked).toHaveLength(20);
    // Rows touching the band's edges count as in view.
    expect(covers.wanted.at(-1)).toEqual(books.slice(8, 16).map((b) => b.path));
    const moves = covers.moves;
    geometry.scrollTo(1550, 600);
    expect(covers.moves).toBe(moves + 1);
    expect(covers.wanted.at(-1)).toEqual(books.slice(10, 16).map((b) => b.path));
    // A move inside the same rows asks nothing again.
    const asks = covers.wanted.length;
    geometry.scrollTo(1560, 600);
    expect(covers.wanted).toHaveLength(asks);

    // The far end: nothing is built beyond the last row.
    geometry.scrollTo(14400, 600);
    expect(titles().at(-1)).toBe(books[99].title);
    expect(grid.style.paddingBottom).toBe("");
  });

  it("places the rows once it is shown when it was drawn hidden", async () => {
    const geometry = new FakeGeometry();
    const store = await storeWith([book("/b/a.pdf")]);
    const view = makeView(store, geometry);
    view.hide();
    geometry.measured.width = 0;
    view.render();
    expect(titles()).toEqual([]);
    geometry.measured.width = 800;
    view.show();
    expect(titles()).toEqual(["a"]);
  });
});

describe("LibraryView redraws", () => {
  it("draws nothing while hidden and once when shown", async () => {
    const store = await storeWith([book("/b/a.pdf")]);
    const view = makeView(store);
    expect(titles()).toEqual([]);
    view.show();
    view.hide();
    expect(root().hidden).toBe(true);
    store.add(["/b/new.pdf"]);
    store.update("/b/a.pdf", { lastPage: 3 });
    expect(titles()).toEqual(["a"]);
    const render = vi.spyOn(view, "render");
    view.show();
    view.show();
    expect(render).toHaveBeenCalledTimes(1);
    expect(titles()).toEqual(["new", "a"]);
  });

  it("redraws inside a change while visible, keeping the cards of unchanged books", async () => {
    const store = await storeWith([book("/b/a.pdf", { addedAt: 3 }), book("/b/b.pdf", { addedAt: 2 }), book("/b/c.pdf", { addedAt: 1 })]);
    makeView(store).show();
    const [a, b, c] = $$(".book-card");
    store.markOpened("/b/c.pdf");
    expect(titles()).toEqual(["c", "a", "b"]);
    const [c2, a2, b2] = $$(".book-card");
    expect([a2, b2]).toEqual([a, b]);
    expect(c2).not.toBe(c);
    expect(c2.querySelector<HTMLElement>(".progress-fill")!.style.width).toBe("2%");
    expect($(".continue-title").textContent).toBe("c");

    store.remove("/b/a.pdf");
    expect(titles()).toEqual(["c", "b"]);
    expect($("[data-book-count]").textContent).toBe("2권");
  });
});

describe("LibraryView clicks", () => {
  it("opens from the card and both continue buttons; the remove button never opens", async () => {
    const path = "/b/a.pdf";
    makeView(await storeWith([book(path, { lastOpenedAt: 1 })], path)).show();
    const bubbled = vi.fn();
    document.body.addEventListener("click", bubbled);

    $<HTMLButtonElement>(".book-remove").click();
    expect(removed).toEqual([path]);
    expect(opened).toEqual([]);
    expect(bubbled).not.toHaveBeenCalled();

    $<HTMLElement>(".book-open .book-title").click();
    $<HTMLButtonElement>(".continue-cover").click();
    $<HTMLButtonElement>(".continue-body .button").click();
    expect(opened).toEqual([path, path, path]);
  });
});
