import { describe, expect, it, vi } from "vitest";
import { BackgroundDocument, type BackgroundSource } from "./background-document";
import { deferred, type Deferred } from "../test-support/deferred";

interface Doc {
  name: string;
  open: boolean;
  /** Bytes read so far. */
  read?: number;
}

const BUDGET = 100;

/** Opens named b1, b2, ... that wait until the test settles them. */
function setUp() {
  const reader: Doc = { name: "reader", open: true };
  const opens: Deferred<Doc>[] = [];
  const source = {
    open: vi.fn(() => {
      opens.push(deferred<Doc>());
      return opens[opens.length - 1].promise;
    }),
    close: vi.fn(async (doc: Doc, _idle: boolean) => {
      doc.open = false;
    }),
    isOpen: (doc: Doc) => doc.open,
    bytesRead: (doc: Doc) => doc.read ?? 0,
  } satisfies BackgroundSource<Doc>;
  const background = new BackgroundDocument(reader, source, BUDGET);
  const made = (n: number): Doc => ({ name: `b${n}`, open: true });
  return { reader, source, background, opens, made };
}

describe("a book's background open", () => {
  it("is opened on first use, once for every asker, and kept", async () => {
    const { background, source, opens, made } = setUp();
    expect(source.open).not.toHaveBeenCalled();
    const first = background.get();
    const second = background.get();
    const b1 = made(1);
    opens[0].resolve(b1);
    expect([await first, await second, await background.get()]).toEqual([b1, b1, b1]);
    expect(source.open).toHaveBeenCalledTimes(1);
  });

  it("is closed with the book, one still opening included; later work goes to the reader's open", async () => {
    const opened = setUp();
    const b1 = opened.made(1);
    const using = opened.background.get();
    opened.opens[0].resolve(b1);
    await using;
    await opened.background.close();
    expect(b1.open).toBe(false);
    expect(await opened.background.get()).toBe(opened.reader);
    expect(opened.source.open).toHaveBeenCalledTimes(1);

    const opening = setUp();
    const late = opening.made(1);
    const waiting = opening.background.get();
    const closing = opening.background.close();
    opening.opens[0].resolve(late);
    await closing;
    expect(late.open).toBe(false);
    expect(await waiting).toBe(opening.reader);
  });

  it("falls back to the reader's open when it cannot be opened, and tries no more", async () => {
    const { background, source, opens, reader } = setUp();
    const warn = vi.spyOn(console, "warn").mockImplementation(() => {});
    const asked = background.get();
    opens[0].reject(new Error("열 수 없음"));
    expect(await asked).toBe(reader);
    expect(await background.get()).toBe(reader);
    expect([background.failed, source.open.mock.calls.length, warn.mock.calls.length]).toEqual([true, 1, 1]);
    warn.mockRestore();
  });

  it("is opened afresh once after it lost a range read; the reader's open if that one is lost too", async () => {
    const { background, source, opens, made, reader } = setUp();
    const b1 = made(1);
    const first = background.get();
    opens[0].resolve(b1);
    await first;
    b1.open = false;
    const again = background.get();
    await Promise.resolve();
    const b2 = made(2);
    opens[1].resolve(b2);
    expect(await again).toBe(b2);

    b2.open = false;
    const third = background.get();
    await Promise.resolve();
    const b3 = { name: "b3", open: false };
    opens[2].resolve(b3);
    expect(await third).toBe(reader);
    expect(source.open).toHaveBeenCalledTimes(3);
    // The lost ones are closed, as renewed: nothing is left open on their worker.
    expect(source.close.mock.calls).toEqual([[b1, false], [b2, false]]);
  });

  it("is retired once it has read its budget: closed when its last work ends, later work on a fresh open", async () => {
    const { background, source, opens, made } = setUp();
    const b1 = made(1);
    const long = deferred<void>();
    const first = background.use(async (doc) => {
      doc.read = BUDGET;
      return doc.name;
    });
    opens[0].resolve(b1);
    const beside = background.use(async (doc) => {
      await long.promise;
      return doc.name;
    });
    expect(await first).toBe("b1");
    await Promise.resolve();
    // Over its budget, but still in use.
    expect([b1.open, source.close.mock.calls.length]).toEqual([true, 0]);
    const next = background.use(async (doc) => doc.name);
    await Promise.resolve();
    opens[1].resolve(made(2));
    expect(await next).toBe("b2");
    long.resolve();
    expect(await beside).toBe("b1");
    expect([b1.open, source.open.mock.calls.length]).toEqual([false, 2]);
    // Renewed, not idle: its worker is wanted by the next open.
    expect(source.close.mock.calls).toEqual([[b1, false]]);
  });

  it("rests: let go now when idle or after its work when busy, opened again by the next work", async () => {
    for (const busy of [false, true]) {
      const { background, source, opens, made } = setUp();
      // Nothing open yet: nothing to let go.
      background.rest();
      const b1 = made(1);
      const working = deferred<void>();
      const done = background.use(async (doc) => {
        if (busy) await working.promise;
        return doc.name;
      });
      opens[0].resolve(b1);
      if (!busy) await done;
      else await new Promise((resolve) => setTimeout(resolve, 0));
      background.rest();
      expect(b1.open, `busy ${busy}`).toBe(busy);
      working.resolve();
      await done;
      expect(b1.open, `busy ${busy}`).toBe(false);
      const again = background.use(async (doc) => doc.name);
      await Promise.resolve();
      opens[1].resolve(made(2));
      expect(await again).toBe("b2");
      expect(source.close.mock.calls, `busy ${busy}`).toEqual([[b1, true]]);
    }
  });

  it("closes with the book every open still in use, a retired one included", async () => {
    const { background, source, opens, made } = setUp();
    const b1 = made(1);
    const b2 = made(2);
    const working = deferred<void>();
    const long = background.use(() => working.promise);
    opens[0].resolve(b1);
    await background.use(async (doc) => {
      doc.read = BUDGET;
    });
    const later = background.use(() => working.promise);
    await Promise.resolve();
    opens[1].resolve(b2);
    await new Promise((resolve) => setTimeout(resolve, 0));
    expect([b1.open, b2.open]).toEqual([true, true]);
    await background.close();
    expect([b1.open, b2.open]).toEqual([false, false]);
    expect(opens.length).toBe(2);
    expect(source.close.mock.calls.map(([, idle]) => idle)).toEqual([true, true]);
    working.resolve();
    await Promise.all([long, later]);
  });
});
