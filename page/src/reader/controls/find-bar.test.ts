// @vitest-environment happy-dom
import { afterEach, describe, expect, it, vi } from "vitest";
import pageHtml from "../../../index.html?raw";
import type { PageText, TextSource } from "../../pdf/page-text";
import type { LoadedDocument } from "../../pdf/types";
import { LibraryStore } from "../../shared/library-store";
import { ReaderView, TEXTS } from "../reader-view";

vi.mock("../../pdf/pdf", () => ({ renderBitmap: async () => null }));

const FRAME = { transform: [1, 0, 0, -1, 0, 800], width: 600, height: 800 };
const views: ReaderView[] = [];
const wait = (ms: number) => new Promise((resolve) => setTimeout(resolve, ms));

/** Opens a book whose page i holds the lines pages[i], single pages so each spread is one page. */
async function setUp(pages: string[][]) {
  document.body.innerHTML = new DOMParser().parseFromString(pageHtml, "text/html").body.innerHTML;
  const store = new LibraryStore({ saveLibrary: async () => null, now: () => 5 });
  const root = document.querySelector<HTMLElement>('[data-view="reader"]')!;
  const asked: number[] = [];
  const source: TextSource = {
    pageText: async (_doc, page) => {
      asked.push(page);
      const runs = pages[page].map((text, line) => ({
        text,
        transform: [10, 0, 0, 10, 50, 700 - 20 * line],
        width: text.length * 5,
        ascent: 0.8,
        descent: -0.2,
        vertical: false,
        fontFamily: "serif",
        endsLine: true,
      }));
      return { runs, frame: FRAME } satisfies PageText;
    },
  };
  const doc = { path: "/b/book.pdf", pdf: {}, pageCount: pages.length, pageAspect: 1.4, isLandscape: true } as LoadedDocument;
  const reader = new ReaderView({
    root,
    store,
    onBack: () => {},
    openBook: async () => doc,
    render: async (_doc, page) => ({ width: page + 1, height: 10, close() {} }) as unknown as ImageBitmap,
    clock: (() => {
      let now = 0;
      return { now: () => (now += 1000), nextFrame: () => Promise.resolve() };
    })(),
    textSources: [source],
  });
  views.push(reader);
  await reader.open("/b/book.pdf");
  const q = <T extends Element>(selector: string) => root.querySelector(selector) as T;
  const input = q<HTMLInputElement>("[data-find-input]");
  /** A key as it arrives: on the focused element, through the window's capture first. */
  const press = (key: string, code: string, init: KeyboardEventInit = {}, target: EventTarget = document.activeElement ?? window) => {
    const event = new KeyboardEvent("keydown", { key, code, cancelable: true, bubbles: true, ...init });
    target.dispatchEvent(event);
    return event.defaultPrevented;
  };
  /** Types a query and waits for its search to end (after the typing pause, and the pause after other keys). */
  const type = async (text: string) => {
    input.value = text;
    input.dispatchEvent(new Event("input", { bubbles: true }));
    const count = q<HTMLElement>("[data-find-count]");
    for (let waited = 0; waited < 3000; waited += 20) {
      await wait(20);
      if (waited > 200 && count.textContent !== "" && !count.textContent!.includes("찾는 중")) break;
    }
    await reader.rendersSettled();
    await wait(20);
  };
  const hits = () => [...root.querySelectorAll<HTMLElement>("[data-find-layer]:not([hidden]) [data-find-hit]")];
  return {
    reader,
    root,
    q,
    input,
    press,
    type,
    hits,
    asked,
    count: () => q<HTMLElement>("[data-find-count]").textContent,
    bar: () => q<HTMLElement>("[data-find]"),
    spaces: () => q<HTMLInputElement>("[data-find-spaces]"),
  };
}

afterEach(() => {
  for (const view of views.splice(0)) view.close();
});

describe("the find bar", () => {
  const book = [["first page"], ["a cat here", "and a cat there"], ["nothing"], ["the last cat"]];

  it("opens on Ctrl+F with the field focused, and keys typed there never turn a page", async () => {
    const t = await setUp(book);
    expect(t.bar().hidden).toBe(true);
    t.press("f", "KeyF", { ctrlKey: true }, window);
    expect(t.bar().hidden).toBe(false);
    expect(document.activeElement).toBe(t.input);
    for (const [key, code] of [[" ", "Space"], ["Backspace", "Backspace"], ["d", "KeyD"], ["a", "KeyA"], ["ArrowRight", "ArrowRight"], ["End", "End"]]) {
      expect(t.press(key, code)).toBe(false);
    }
    await wait(10);
    expect(t.reader.state.spread).toBe(0);
  });

  it("finds from the current page, jumps to the first match, numbers them in book order and steps with Enter, Shift+Enter and F3", async () => {
    const t = await setUp(book);
    t.press("f", "KeyF", { ctrlKey: true }, window);
    await t.type("CAT");
    expect(t.count()).toBe(TEXTS.findCount(1, 3));
    expect(t.reader.state.spread).toBe(1);
    expect(t.hits()).toHaveLength(2);
    expect(t.hits().filter((hit) => hit.getAttribute("aria-current") === "true")).toHaveLength(1);

    const steps: [string, KeyboardEventInit, number, string][] = [
      ["Enter", {}, 1, TEXTS.findCount(2, 3)],
      ["Enter", {}, 3, TEXTS.findCount(3, 3)],
      ["Enter", {}, 1, TEXTS.findCount(1, 3)],
      ["Enter", { shiftKey: true }, 3, TEXTS.findCount(3, 3)],
      ["F3", {}, 1, TEXTS.findCount(1, 3)],
      ["F3", { shiftKey: true }, 3, TEXTS.findCount(3, 3)],
    ];
    for (const [key, init, spread, count] of steps) {
      t.press(key, key, init);
      await t.reader.rendersSettled();
      await wait(20);
      expect([key, init, t.reader.state.spread, t.count()]).toEqual([key, init, spread, count]);
    }
    const current = t.hits().find((hit) => hit.getAttribute("aria-current") === "true")!;
    expect(current.classList.contains("is-current")).toBe(true);
  });

  it("starts at the page in view and wraps around the end", async () => {
    const t = await setUp(book);
    await t.reader.goToSpread(2);
    t.press("f", "KeyF", { ctrlKey: true }, window);
    await t.type("cat");
    expect([t.reader.state.spread, t.count()]).toEqual([3, TEXTS.findCount(3, 3)]);
    // Each page once, in search order: the page shown has its runs kept from the search.
    expect(t.asked).toEqual([2, 3, 0, 1]);
  });

  it("Escape in the field closes the bar and takes the boxes away; Escape outside it too", async () => {
    const t = await setUp(book);
    t.press("f", "KeyF", { ctrlKey: true }, window);
    await t.type("cat");
    expect(t.hits().length).toBeGreaterThan(0);
    t.press("Escape", "Escape");
    expect([t.bar().hidden, t.hits().length]).toEqual([true, 0]);
    t.q<HTMLButtonElement>("[data-find-toggle]").click();
    await wait(300);
    expect(t.bar().hidden).toBe(false);
    t.input.blur();
    t.press("Escape", "Escape", {}, window);
    expect(t.bar().hidden).toBe(true);
  });

  it.each([
    ["nothing matches", [["some text"], ["more"]], "absent", TEXTS.findNone],
    ["the book has no text", [[], [" "]], "absent", TEXTS.findNoText],
  ])("says when %s", async (_what, pages, query, expected) => {
    const t = await setUp(pages);
    t.press("f", "KeyF", { ctrlKey: true }, window);
    await t.type(query);
    expect(t.count()).toBe(expected);
  });

  it("the spaces option follows the query until the reader sets it", async () => {
    const t = await setUp([["자유 문화"], ["free culture"]]);
    t.press("f", "KeyF", { ctrlKey: true }, window);
    await t.type("자유문화");
    expect([t.spaces().checked, t.count()]).toEqual([true, TEXTS.findCount(1, 1)]);
    await t.type("free");
    expect(t.spaces().checked).toBe(false);
    t.spaces().checked = true;
    t.spaces().dispatchEvent(new Event("change"));
    await t.type("자유");
    await t.type("freeculture");
    expect([t.spaces().checked, t.count()]).toEqual([true, TEXTS.findCount(1, 1)]);
  });

  it("a book closed and opened again reads its text again", async () => {
    const t = await setUp(book);
    t.press("f", "KeyF", { ctrlKey: true }, window);
    await t.type("cat");
    const read = t.asked.length;
    t.reader.close();
    expect(t.bar().hidden).toBe(true);
    await t.reader.open("/b/book.pdf");
    t.press("f", "KeyF", { ctrlKey: true }, window);
    await t.type("cat");
    expect(t.asked.length).toBeGreaterThan(read);
  });
});
