import { describe, expect, it, vi } from "vitest";
import type { PageText, TextRun, TextSource } from "../../pdf/page-text";
import type { LoadedDocument } from "../../pdf/types";
import { prepareQuery } from "../../shared/text-match";
import { BookSearch } from "./book-search";
import { BookTexts } from "./book-texts";

const doc = (pageCount: number) => ({ path: "/b.pdf", pageCount }) as LoadedDocument;
const FRAME = { transform: [1, 0, 0, -1, 0, 800], width: 600, height: 800 };

function run(text: string): TextRun {
  return { text, transform: [10, 0, 0, 10, 0, 0], width: text.length * 5, ascent: 0.8, descent: -0.2, vertical: false, fontFamily: "serif", endsLine: true };
}

/** A source answering each page's lines, or throwing for an Error; records the pages asked for. */
function source(pages: (string[] | Error)[]) {
  const asked: number[] = [];
  const text: TextSource = {
    pageText: async (_doc, page) => {
      asked.push(page);
      const lines = pages[page];
      if (lines instanceof Error) throw lines;
      return { runs: lines.map(run), frame: FRAME } satisfies PageText;
    },
  };
  return { text, asked };
}

function search(pages: (string[] | Error)[], query: string, options: { startPage?: number; quiet?: () => Promise<void>; sources?: TextSource[] } = {}) {
  const made = source(pages);
  const texts = new BookTexts(doc(pages.length), options.sources ?? [made.text]);
  const changed = vi.fn();
  const run = new BookSearch({
    texts,
    query: prepareQuery(query, false)!,
    pageCount: pages.length,
    startPage: options.startPage ?? 0,
    quiet: options.quiet ?? (() => Promise.resolve()),
    changed,
  });
  return { run, texts, asked: made.asked, changed };
}

const counts = (s: BookSearch, n: number) => Array.from({ length: n }, (_, page) => s.matches.on(page).length);

describe("BookSearch", () => {
  it("searches every page once from the start page, around the end", async () => {
    const pages = [["a cat"], ["no"], ["cat cat"], ["dog"], ["the cat"]];
    const t = search(pages, "cat", { startPage: 3 });
    await t.run.finished;
    expect(t.asked).toEqual([3, 4, 0, 1, 2]);
    expect(counts(t.run, 5)).toEqual([1, 0, 2, 0, 1]);
    expect([t.run.matches.count, t.run.matches.isComplete, t.run.foundText]).toEqual([4, true, true]);
  });

  it("tells of the first match at once and of the end", async () => {
    const pages = Array.from({ length: 50 }, (_, i) => [i === 40 ? "found" : "nothing"]);
    const t = search(pages, "found");
    const seen: [number, number][] = [];
    t.changed.mockImplementation(() => seen.push([t.run.matches.searchedPages, t.run.matches.count]));
    await t.run.finished;
    expect(seen).toContainEqual([41, 1]);
    expect(seen.at(-1)).toEqual([50, 1]);
  });

  it("a page that cannot be read or is huge neither stops nor throws: the search goes on", async () => {
    const huge = Array.from({ length: 100_000 }, (_, i) => (i === 99_999 ? "needle" : "hay"));
    const warn = vi.spyOn(console, "warn").mockImplementation(() => {});
    const t = search([["needle"], new Error("망가진 쪽"), huge, ["needle"]], "needle");
    await t.run.finished;
    expect(counts(t.run, 4)).toEqual([1, 0, 1, 1]);
    expect(t.run.matches.isComplete).toBe(true);
    expect(warn).toHaveBeenCalled();
    warn.mockRestore();
  });

  it("a book without text finds none and says it had none", async () => {
    const t = search([[], ["  "], []], "a");
    await t.run.finished;
    expect([t.run.matches.count, t.run.matches.isComplete, t.run.foundText]).toEqual([0, true, false]);
  });

  it("reads a page only when the reader is quiet; pages already read are matched without waiting", async () => {
    let open!: () => void;
    const gate = () => new Promise<void>((resolve) => (open = resolve));
    const pages = [["x"], ["x"], ["x"]];
    const made = source(pages);
    const texts = new BookTexts(doc(3), [made.text]);
    const controller = new AbortController();
    await texts.folded(1, controller.signal);
    made.asked.length = 0;
    const quiet = vi.fn(gate);
    const run = new BookSearch({ texts, query: prepareQuery("x", false)!, pageCount: 3, startPage: 1, quiet, changed: () => {} });
    await new Promise((resolve) => setTimeout(resolve, 10));
    // Page 1 was read before: matched already; page 2 waits for quiet.
    expect([run.matches.isSearched(1), run.matches.isSearched(2), made.asked]).toEqual([true, false, []]);
    open();
    await new Promise((resolve) => setTimeout(resolve, 10));
    open();
    await run.finished;
    expect(made.asked).toEqual([2, 0]);
  });

  it("keeps at most one page asked for ahead of the one it waits for", async () => {
    let inFlight = 0;
    let most = 0;
    const slow: TextSource = {
      pageText: async () => {
        most = Math.max(most, ++inFlight);
        await new Promise((resolve) => setTimeout(resolve, 2));
        inFlight -= 1;
        return { runs: [run("word")], frame: FRAME };
      },
    };
    const t = search(Array.from({ length: 12 }, () => []), "word", { sources: [slow] });
    await t.run.finished;
    expect([t.run.matches.count, most]).toEqual([12, 2]);
  });

  it("a cancelled search reads no more pages", async () => {
    let open!: () => void;
    const t = search([["a"], ["a"], ["a"]], "a", { quiet: () => new Promise<void>((resolve) => (open = resolve)) });
    await new Promise((resolve) => setTimeout(resolve, 0));
    t.run.cancel();
    open();
    await t.run.finished;
    expect([t.asked, t.run.matches.searchedPages, t.run.cancelled]).toEqual([[], 0, true]);
  });

  it("a second source answers for pages where the first has no text", async () => {
    const layer = source([["text layer"], []]);
    const recognised = source([["never asked"], ["recognised text"]]);
    const t = search([[], []], "text", { sources: [layer.text, recognised.text] });
    await t.run.finished;
    expect(counts(t.run, 2)).toEqual([1, 1]);
    expect(recognised.asked).toEqual([1]);
  });
});

describe("BookTexts", () => {
  it("keeps folded text within its budget, dropping the pages used longest ago, and drops all on request", async () => {
    const pages = Array.from({ length: 20 }, (_, i) => [`page ${i} `.repeat(100)]);
    const made = source(pages);
    const budget = 8 * 1024;
    const texts = new BookTexts(doc(20), [made.text], budget);
    const signal = new AbortController().signal;
    for (let page = 0; page < 20; page++) {
      await texts.folded(page, signal);
      expect(texts.bytes).toBeLessThanOrEqual(budget);
    }
    expect(texts.cached(19)?.text).toContain("page 19");
    expect(texts.cached(0)).toBeUndefined();
    texts.drop();
    expect([texts.bytes, texts.cached(19)]).toEqual([0, undefined]);
  });

  it("a page's runs for placing matches are read once while kept, and give nothing for a page without text", async () => {
    const made = source([["one line", "two"], [], ["searched"]]);
    const texts = new BookTexts(doc(3), [made.text]);
    const signal = new AbortController().signal;
    const first = await texts.placed(0, signal);
    await texts.placed(0, signal);
    expect(first?.joined.text).toBe("one line\ntwo\n");
    expect(await texts.placed(1, signal)).toBeNull();
    // A page just searched has its runs already.
    await texts.folded(2, signal);
    expect((await texts.placed(2, signal))?.joined.text).toBe("searched\n");
    expect(made.asked).toEqual([0, 1, 2]);
  });
});
