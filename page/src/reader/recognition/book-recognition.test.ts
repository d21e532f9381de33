import { describe, expect, it, vi } from "vitest";
import type { OcrPageText, OcrStatus } from "../../shared/commands";
import type { GreyPage } from "../../pdf/grey-pixels";
import type { LoadedDocument } from "../../pdf/types";
import { deferred, type Deferred } from "../../test-support/deferred";
import { tick } from "../../test-support/tick";
import { BookRecognition, HOLD_MS, type RecognitionParts } from "./book-recognition";

const doc = (pageCount: number) => ({ path: "/스캔.pdf", pageCount }) as LoadedDocument;
const recognised = (page: number): OcrPageText => ({ page, width: 10, height: 10, words: [{ text: `p${page}`, x: 0, y: 0, w: 5, h: 5, conf: 90 }] });
const wait = (ms: number) => new Promise((resolve) => setTimeout(resolve, ms));
const GREY: GreyPage = { pixels: new Uint8Array(1), width: 1, height: 1 };

interface Options {
  pageCount: number;
  /** 0-based pages that are scans; the rest need no recognition. */
  scans?: number[];
  stored?: OcrPageText[];
  status?: OcrStatus;
  around?: () => number;
  /** Recognition answers when the test says. */
  heldRecognition?: boolean;
  quiet?: () => Promise<void>;
  /** The grey pixels answer when the test says. */
  heldGrey?: boolean;
  searching?: () => boolean;
}

function setUp(options: Options) {
  const scans = new Set(options.scans ?? Array.from({ length: options.pageCount }, (_, i) => i));
  const recognising: { page: number; answer: Deferred<OcrPageText> }[] = [];
  const events: string[] = [];
  /** How many events there were at each rest. */
  const rests: number[] = [];
  const drawing: Deferred<GreyPage>[] = [];
  const inputListeners = new Set<() => void>();
  let inFlight = 0;
  let mostInFlight = 0;
  const parts: RecognitionParts = {
    doc: doc(options.pageCount),
    host: {
      load: vi.fn(async () => options.stored ?? []),
      status: vi.fn(async () => options.status ?? ({ available: true } as const)),
      hold: vi.fn(async (ms: number) => {
        events.push(`hold ${ms}`);
      }),
      recognise: vi.fn(async (_path: string, page: number) => {
        events.push(`ocr ${page}`);
        inFlight += 1;
        mostInFlight = Math.max(mostInFlight, inFlight);
        try {
          if (!options.heldRecognition) return recognised(page);
          const answer = deferred<OcrPageText>();
          recognising.push({ page, answer });
          return await answer.promise;
        } finally {
          inFlight -= 1;
        }
      }),
    },
    needs: vi.fn(async (_doc, page: number) => {
      events.push(`check ${page + 1}`);
      return scans.has(page);
    }),
    grey: vi.fn(async (_doc, page: number, signal: AbortSignal) => {
      events.push(`draw ${page + 1}`);
      if (!options.heldGrey) return GREY;
      const drawn = deferred<GreyPage>();
      drawing.push(drawn);
      signal.addEventListener("abort", () => drawn.reject(signal.reason));
      return drawn.promise;
    }),
    quiet: options.quiet ?? (() => Promise.resolve()),
    onReaderInput: (listener) => {
      inputListeners.add(listener);
      return () => inputListeners.delete(listener);
    },
    around: options.around ?? (() => 0),
    changed: vi.fn(),
    searching: options.searching,
    rest: () => rests.push(events.length),
  };
  const book = new BookRecognition(parts);
  const input = () => {
    for (const listener of [...inputListeners]) listener();
  };
  return { book, parts, events, rests, recognising, drawing, input, mostInFlight: () => mostInFlight };
}

describe("a book's recognition", () => {
  it("recognises the scans around the reader first, then the rest in order, one page with the host at a time", async () => {
    const { book, events, recognising, mostInFlight } = setUp({ pageCount: 20, scans: [0, 9, 10, 11, 19], around: () => 10, heldRecognition: true });
    for (let i = 0; i < 5; i++) {
      await tick(3);
      expect(recognising).toHaveLength(i + 1);
      recognising[i].answer.resolve(recognised(recognising[i].page));
    }
    await book.finished;
    expect(events.filter((event) => event.startsWith("ocr"))).toEqual(["ocr 11", "ocr 12", "ocr 10", "ocr 1", "ocr 20"]);
    expect(events.slice(0, 6)).toEqual(["check 11", "draw 11", "ocr 11", "check 12", "draw 12", "ocr 12"]);
    expect(mostInFlight()).toBe(1);
    expect(book.progress).toMatchObject({ pageCount: 20, done: 20, scanned: 5, available: true });
  });

  it("takes the stored pages and never sends them again", async () => {
    const { book, parts, events } = setUp({ pageCount: 4, stored: [recognised(2), recognised(4)] });
    const signal = new AbortController().signal;
    await book.finished;
    expect(events.filter((event) => event.startsWith("ocr"))).toEqual(["ocr 1", "ocr 3"]);
    expect(parts.needs).toHaveBeenCalledTimes(2);
    expect(await book.textOf(1, signal)).toEqual(recognised(2));
    expect(book.progress).toMatchObject({ done: 4, scanned: 4 });
  });

  it("counts only the pages that need recognition: the scans found and the pages not yet checked", async () => {
    const { book, recognising } = setUp({ pageCount: 6, scans: [1, 4], stored: [recognised(6)], heldRecognition: true });
    await tick(5);
    // Page 1 needs none, page 2 is with the host; 3 to 5 are unchecked, 6 was stored.
    expect(book.progress).toMatchObject({ done: 2, scanned: 2, recognised: 1, needing: 5 });
    recognising[0].answer.resolve(recognised(2));
    await tick(8);
    recognising[1].answer.resolve(recognised(5));
    await book.finished;
    expect(book.progress).toMatchObject({ done: 6, scanned: 3, recognised: 3, needing: 3 });
  });

  it("holds its background order while a search reads the book, but takes the pages the search asks for", async () => {
    let searching = true;
    const { book, events } = setUp({ pageCount: 4, scans: [2], searching: () => searching });
    await wait(150);
    expect(events).toEqual([]);
    expect(await book.textOf(2, new AbortController().signal)).toEqual(recognised(3));
    expect(events).toEqual(["check 3", "draw 3", "ocr 3"]);
    searching = false;
    await book.finished;
    expect(events.slice(3)).toEqual(["check 1", "check 2", "check 4"]);
  });

  it("waits for the reader to be quiet before each page", async () => {
    const gates: Deferred<void>[] = [];
    const { events } = setUp({
      pageCount: 3,
      quiet: () => {
        gates.push(deferred<void>());
        return gates[gates.length - 1].promise;
      },
    });
    await tick(3);
    expect(events).toEqual([]);
    gates[0].resolve();
    await tick(3);
    expect(events).toEqual(["check 1", "draw 1", "ocr 1"]);
    expect(gates).toHaveLength(2);
  });

  it("pauses and resumes behind the reader, while a search's page goes on", async () => {
    const { book, events, recognising } = setUp({ pageCount: 6, heldRecognition: true });
    await tick(3);
    book.setPaused(true);
    recognising[0].answer.resolve(recognised(1));
    await tick(5);
    expect(events).toEqual(["check 1", "draw 1", "ocr 1"]);
    expect(book.progress).toMatchObject({ paused: true, done: 1, forSearch: false });

    const asked = book.textOf(4, new AbortController().signal);
    await tick(3);
    expect(events.slice(3)).toEqual(["check 5", "draw 5", "ocr 5"]);
    expect(book.progress.forSearch).toBe(true);
    recognising[1].answer.resolve(recognised(5));
    expect(await asked).toEqual(recognised(5));
    await tick(3);
    expect(events).toHaveLength(6);

    book.setPaused(false);
    await tick(3);
    expect(events.slice(6)).toEqual(["check 2", "draw 2", "ocr 2"]);
  });

  it("lets what it keeps open for the book go while paused and once done, never between pages", async () => {
    const { book, events, rests, recognising } = setUp({ pageCount: 3, heldRecognition: true });
    await tick(3);
    recognising[0].answer.resolve(recognised(1));
    await tick(3);
    expect(rests).toEqual([]);
    book.setPaused(true);
    recognising[1].answer.resolve(recognised(2));
    await tick(3);
    expect(rests).toEqual([6]);
    book.setPaused(false);
    await tick(3);
    recognising[2].answer.resolve(recognised(3));
    await book.finished;
    expect([events.length, rests]).toEqual([9, [6, 9]]);
  });

  it("answers null for a page that needs none, and a search's page that was given up", async () => {
    const { book, recognising } = setUp({ pageCount: 3, scans: [0, 1], heldRecognition: true });
    await tick(3);
    const signal = new AbortController();
    const none = book.textOf(2, new AbortController().signal);
    const givenUp = book.textOf(1, signal.signal);
    signal.abort(new Error("다른 검색"));
    await expect(givenUp).rejects.toThrow("다른 검색");
    recognising[0].answer.resolve(recognised(1));
    await tick(3);
    recognising[1].answer.resolve(recognised(2));
    expect(await none).toBeNull();
  });

  it("stops on close: nothing more is sent, waiting searches get null, a late answer is dropped", async () => {
    const { book, events, recognising, parts } = setUp({ pageCount: 5, heldRecognition: true });
    await tick(3);
    const waiting = book.textOf(3, new AbortController().signal);
    book.stop();
    vi.mocked(parts.changed).mockClear();
    expect(await waiting).toBeNull();
    recognising[0].answer.resolve(recognised(1));
    await book.finished;
    await tick(3);
    expect(events).toEqual(["check 1", "draw 1", "ocr 1"]);
    expect(book.progress.done).toBe(0);
    expect(parts.changed).not.toHaveBeenCalled();
    expect(await book.textOf(0, new AbortController().signal)).toBeNull();
  });

  it("without language data: one status question, no page sent, searches answered null", async () => {
    const status = { available: false, message: "글자 인식에 필요한 파일이 없어요" } as const;
    const { book, parts, events } = setUp({ pageCount: 4, status });
    await tick(5);
    expect(events).toEqual(["check 1"]);
    expect(parts.host.status).toHaveBeenCalledTimes(1);
    expect(book.progress).toMatchObject({ available: false, message: status.message, scanned: 1 });
    expect(await book.textOf(2, new AbortController().signal)).toBeNull();
    expect(parts.grey).not.toHaveBeenCalled();
  });

  it("the reader's input cuts a page's drawing short and the page is taken again, but never the host's part", async () => {
    const { book, events, drawing, recognising, input } = setUp({ pageCount: 2, heldGrey: true, heldRecognition: true });
    await tick(3);
    expect(events).toEqual(["check 1", "draw 1"]);
    input();
    await tick(3);
    expect(events).toEqual(["check 1", "draw 1", "draw 1"]);
    expect(book.progress).toMatchObject({ done: 0, scanned: 1 });
    drawing[1].resolve(GREY);
    await tick(3);
    input();
    recognising[0].answer.resolve(recognised(1));
    await tick(3);
    expect(events.slice(3)).toEqual(["ocr 1", `hold ${HOLD_MS}`, "check 2", "draw 2"]);
    expect(await book.textOf(0, new AbortController().signal)).toEqual(recognised(1));
  });

  it("holds the host's recognition on the reader's input while a page is with it, once for input close together", async () => {
    const now = vi.spyOn(performance, "now").mockReturnValue(1000);
    const { book, events, recognising, input } = setUp({ pageCount: 1, heldRecognition: true });
    await tick(3);
    expect(events).toEqual(["check 1", "draw 1", "ocr 1"]);
    input();
    now.mockReturnValue(1150);
    input();
    now.mockReturnValue(1250);
    input();
    expect(events.slice(3)).toEqual([`hold ${HOLD_MS}`, `hold ${HOLD_MS}`]);
    recognising[0].answer.resolve(recognised(1));
    await book.finished;
    now.mockReturnValue(2000);
    input();
    expect(events.slice(5)).toEqual([]);
    now.mockRestore();
  });

  it("counts a page that fails as done and goes on; a failed load turns recognition off", async () => {
    const { book, parts, events } = setUp({ pageCount: 3 });
    vi.mocked(parts.grey).mockRejectedValueOnce(new Error("그리지 못함"));
    const warn = vi.spyOn(console, "warn").mockImplementation(() => {});
    await book.finished;
    expect(events.filter((event) => event.startsWith("ocr"))).toEqual(["ocr 2", "ocr 3"]);
    expect(book.progress).toMatchObject({ done: 3, recognised: 3, needing: 3 });

    const off = new BookRecognition({ ...parts, host: { ...parts.host, load: () => Promise.reject(new Error("호스트 없음")) } });
    await off.finished;
    expect(off.stopped).toBe(true);
    expect(events.filter((event) => event.startsWith("ocr"))).toEqual(["ocr 2", "ocr 3"]);
    warn.mockRestore();
  });
});
