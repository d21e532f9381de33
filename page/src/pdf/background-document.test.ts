import { describe, expect, it, vi } from "vitest";
import { BackgroundDocument, type BackgroundSource } from "./background-document";
import { deferred, type Deferred } from "../test-support/deferred";

interface Doc {
  name: string;
  open: boolean;
}

/** Opens named b1, b2, ... that wait until the test settles them. */
function setUp() {
  const reader: Doc = { name: "reader", open: true };
  const opens: Deferred<Doc>[] = [];
  const source = {
    open: vi.fn(() => {
      opens.push(deferred<Doc>());
      return opens[opens.length - 1].promise;
    }),
    close: vi.fn(async (doc: Doc) => {
      doc.open = false;
    }),
    isOpen: (doc: Doc) => doc.open,
  } satisfies BackgroundSource<Doc>;
  const background = new BackgroundDocument(reader, source);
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
  });
});
