import { afterEach, beforeEach, describe, expect, it, vi, type MockInstance } from "vitest";
import { newBook, parseLibrary, serializeLibrary, type Book, type LibraryDocument } from "./library-document";
import { LibraryStore, SAVE_DELAY_MS } from "./library-store";

/** The host's two library commands, with writes that settle when the test says so. */
class FakeHost {
  readonly writes: string[] = [];
  active = 0;
  maxActive = 0;
  #pending: { resolve: () => void; reject: (error: unknown) => void }[] = [];

  constructor(
    private readonly stored: () => Promise<string | null>,
    private readonly manual = false,
  ) {}

  loadLibrary = (): Promise<string | null> => this.stored();

  saveLibrary = (json: string): Promise<null> => {
    this.writes.push(json);
    this.active += 1;
    this.maxActive = Math.max(this.maxActive, this.active);
    if (!this.manual) {
      this.active -= 1;
      return Promise.resolve(null);
    }
    return new Promise<null>((resolve, reject) => {
      this.#pending.push({
        resolve: () => {
          this.active -= 1;
          resolve(null);
        },
        reject: (error) => {
          this.active -= 1;
          reject(error);
        },
      });
    });
  };

  /** Settles the oldest write still under way. */
  async finishWrite(error?: unknown): Promise<void> {
    await vi.advanceTimersByTimeAsync(0);
    const write = this.#pending.shift();
    if (write === undefined) throw new Error("no write under way");
    if (error === undefined) write.resolve();
    else write.reject(error);
    await vi.advanceTimersByTimeAsync(0);
  }

  lastWritten(): LibraryDocument {
    return parseLibrary(this.writes[this.writes.length - 1]);
  }
}

let time = 1_000;
let consoleError: MockInstance<typeof console.error>;

beforeEach(() => {
  vi.useFakeTimers();
  time = 1_000;
  consoleError = vi.spyOn(console, "error").mockImplementation(() => undefined);
});

afterEach(() => {
  vi.useRealTimers();
  vi.restoreAllMocks();
});

function storedText(books: Book[], lastBookPath: string | null = null): string {
  return serializeLibrary({ version: 1, books, lastBookPath });
}

async function loadedStore(
  stored: string | null = null,
  { manual = false }: { manual?: boolean } = {},
): Promise<{ store: LibraryStore; host: FakeHost }> {
  const host = new FakeHost(() => Promise.resolve(stored), manual);
  const store = new LibraryStore({ loadLibrary: host.loadLibrary, saveLibrary: host.saveLibrary, now: () => time });
  await store.load();
  return { store, host };
}

const book = (path: string, fields: Partial<Book> = {}): Book => ({ ...newBook(path, 10), ...fields });

describe("load", () => {
  it.each([
    ["nothing stored", null],
    ["an empty text", ""],
    ["a damaged text", "{not json"],
  ])("starts empty from %s and still saves changes", async (_, stored) => {
    const { store, host } = await loadedStore(stored);
    expect(store.isEmpty).toBe(true);
    expect(store.books).toEqual([]);
    store.add(["C:\\A.pdf"]);
    await vi.advanceTimersByTimeAsync(300);
    expect(host.writes).toHaveLength(1);
    expect(consoleError).not.toHaveBeenCalled();
  });

  it("reads the stored document, notifying nobody and writing nothing", async () => {
    const host = new FakeHost(() => Promise.resolve(storedText([book("C:\\A.pdf"), book("C:\\B.pdf")], "C:\\B.pdf")));
    const store = new LibraryStore({ loadLibrary: host.loadLibrary, saveLibrary: host.saveLibrary });
    const listener = vi.fn();
    store.subscribe(listener);
    await store.load();
    expect(store.isEmpty).toBe(false);
    expect(store.find("c:/b.pdf")?.path).toBe("C:\\B.pdf");
    expect(store.lastBook?.path).toBe("C:\\B.pdf");
    await vi.advanceTimersByTimeAsync(10_000);
    expect(listener).not.toHaveBeenCalled();
    expect(host.writes).toEqual([]);
  });
});

describe("a failed load", () => {
  const failures: [string, () => Promise<string | null>][] = [
    ["a rejected read", () => Promise.reject("stream did not contain valid UTF-8")],
    ["a read that throws at once", () => { throw new Error("호스트 연결이 없습니다"); }],
    ["an answer that is not text", () => Promise.resolve({ books: [] } as unknown as string)],
  ];

  it.each(failures)("after %s: logs, shows an empty library and never writes", async (_, read) => {
    const host = new FakeHost(read);
    const store = new LibraryStore({ loadLibrary: host.loadLibrary, saveLibrary: host.saveLibrary, now: () => time });
    await expect(store.load()).resolves.toBeUndefined();
    expect(consoleError).toHaveBeenCalledTimes(1);
    expect(consoleError.mock.calls[0][0]).toBe("서재를 읽지 못했습니다");
    expect(consoleError.mock.calls[0]).toHaveLength(2);
    expect(store.isEmpty).toBe(true);

    const listener = vi.fn();
    store.subscribe(listener);
    store.add(["C:\\A.pdf"]);
    store.markOpened("C:\\A.pdf");
    expect(listener).toHaveBeenCalledTimes(2);
    expect(store.find("C:\\A.pdf")?.lastOpenedAt).toBe(time);
    await vi.advanceTimersByTimeAsync(1_000);
    store.update("C:\\A.pdf", { lastPage: 4 });
    await store.flush();
    await vi.advanceTimersByTimeAsync(1_000);
    expect(host.writes).toEqual([]);
  });

  it("passes the error value to the console", async () => {
    const error = new Error("접근 거부 (os error 5)");
    const host = new FakeHost(() => Promise.reject(error));
    const store = new LibraryStore({ loadLibrary: host.loadLibrary, saveLibrary: host.saveLibrary });
    await store.load();
    expect(consoleError).toHaveBeenCalledWith("서재를 읽지 못했습니다", error);
  });
});

describe("debounced writes", () => {
  it("turns three changes 100 ms apart into one write 300 ms after the third", async () => {
    const { store, host } = await loadedStore(storedText([book("C:\\A.pdf")]));
    store.update("C:\\A.pdf", { lastPage: 1 });
    await vi.advanceTimersByTimeAsync(100);
    store.update("C:\\A.pdf", { lastPage: 2 });
    await vi.advanceTimersByTimeAsync(100);
    store.update("C:\\A.pdf", { lastPage: 3 });
    await vi.advanceTimersByTimeAsync(299);
    expect(host.writes).toEqual([]);
    await vi.advanceTimersByTimeAsync(1);
    expect(host.writes).toHaveLength(1);
    expect(host.lastWritten().books[0].lastPage).toBe(3);
    await vi.advanceTimersByTimeAsync(5_000);
    expect(host.writes).toHaveLength(1);
  });

  it("writes the whole document in its serialised form", async () => {
    const { store, host } = await loadedStore(null);
    time = 1_734_567_890_123;
    store.add(["C:\\스캔\\파이썬_입문_고급_OCR.pdf"]);
    store.markOpened("C:\\스캔\\파이썬_입문_고급_OCR.pdf");
    await vi.advanceTimersByTimeAsync(300);
    expect(host.writes).toEqual([
      '{"version":1,"books":[{"path":"C:\\\\스캔\\\\파이썬_입문_고급_OCR.pdf","title":"파이썬 입문",' +
        '"addedAt":1734567890123,"lastOpenedAt":1734567890123,"lastPage":0,"pageCount":null,"pageAspect":null,' +
        '"isCoverSingle":true,"finishedAt":null}],"lastBookPath":"C:\\\\스캔\\\\파이썬_입문_고급_OCR.pdf"}',
    ]);
  });

  it("never overlaps writes, and each carries the state of its own moment", async () => {
    const { store, host } = await loadedStore(storedText([book("C:\\A.pdf")]), { manual: true });
    store.update("C:\\A.pdf", { lastPage: 1 });
    await vi.advanceTimersByTimeAsync(300);
    expect(host.writes).toHaveLength(1);

    // A change made while the first write is under way.
    store.update("C:\\A.pdf", { lastPage: 2 });
    await vi.advanceTimersByTimeAsync(300);
    store.update("C:\\A.pdf", { lastPage: 3 });
    await vi.advanceTimersByTimeAsync(300);
    expect(host.writes).toHaveLength(1);
    expect(host.active).toBe(1);

    await host.finishWrite();
    expect(host.writes).toHaveLength(2);
    await host.finishWrite();
    expect(host.writes).toHaveLength(3);
    await host.finishWrite();

    expect(host.writes.map((json) => parseLibrary(json).books[0].lastPage)).toEqual([1, 2, 3]);
    expect(host.maxActive).toBe(1);
  });

  it("logs a failed write and goes on with the next one", async () => {
    const { store, host } = await loadedStore(storedText([book("C:\\A.pdf")]), { manual: true });
    store.update("C:\\A.pdf", { lastPage: 1 });
    await vi.advanceTimersByTimeAsync(300);
    store.update("C:\\A.pdf", { lastPage: 2 });
    await vi.advanceTimersByTimeAsync(300);

    await host.finishWrite("디스크가 가득 찼습니다 (os error 112)");
    expect(consoleError).toHaveBeenCalledWith("서재를 저장하지 못했습니다", "디스크가 가득 찼습니다 (os error 112)");
    expect(host.writes).toHaveLength(2);
    expect(store.find("C:\\A.pdf")?.lastPage).toBe(2);
    await host.finishWrite();

    store.update("C:\\A.pdf", { lastPage: 3 });
    const flushed = store.flush();
    await host.finishWrite();
    await expect(flushed).resolves.toBeUndefined();
    expect(host.writes).toHaveLength(3);
    expect(consoleError).toHaveBeenCalledTimes(1);
  });

  it("goes on after a write that throws instead of rejecting", async () => {
    const host = new FakeHost(() => Promise.resolve(null));
    let calls = 0;
    const store = new LibraryStore({
      loadLibrary: host.loadLibrary,
      saveLibrary: (json) => {
        calls += 1;
        if (calls === 1) throw new Error("boom");
        return host.saveLibrary(json);
      },
    });
    await store.load();
    store.add(["C:\\A.pdf"]);
    await expect(store.flush()).resolves.toBeUndefined();
    store.add(["C:\\B.pdf"]);
    await store.flush();
    expect(consoleError).toHaveBeenCalledTimes(1);
    expect(host.lastWritten().books.map((b) => b.path)).toEqual(["C:\\A.pdf", "C:\\B.pdf"]);
  });
});

describe("flush", () => {
  it("writes a pending change at once and resolves after that write", async () => {
    const { store, host } = await loadedStore(storedText([book("C:\\A.pdf")]), { manual: true });
    store.update("C:\\A.pdf", { lastPage: 7 });
    let done = false;
    const flushed = store.flush().then(() => {
      done = true;
    });
    await vi.advanceTimersByTimeAsync(0);
    expect(host.writes).toHaveLength(1);
    expect(done).toBe(false);
    await host.finishWrite();
    await flushed;
    expect(done).toBe(true);
    expect(host.lastWritten().books[0].lastPage).toBe(7);

    // The cancelled timer does not write again.
    await vi.advanceTimersByTimeAsync(1_000);
    expect(host.writes).toHaveLength(1);
  });

  it("with nothing pending waits only for the writes under way", async () => {
    const { store, host } = await loadedStore(storedText([book("C:\\A.pdf")]), { manual: true });
    store.update("C:\\A.pdf", { lastPage: 1 });
    await vi.advanceTimersByTimeAsync(300);
    let done = false;
    const flushed = store.flush().then(() => {
      done = true;
    });
    await vi.advanceTimersByTimeAsync(0);
    expect(done).toBe(false);
    await host.finishWrite();
    await flushed;
    expect(done).toBe(true);
    expect(host.writes).toHaveLength(1);
  });

  it("with nothing at all resolves without writing", async () => {
    const { store, host } = await loadedStore(null);
    await store.flush();
    expect(host.writes).toEqual([]);
  });
});

describe("add", () => {
  it("notifies and writes only when records were created", async () => {
    const { store, host } = await loadedStore(storedText([book("C:\\A.pdf"), book("C:\\B.pdf")]));
    const listener = vi.fn();
    store.subscribe(listener);

    const known = store.add(["c:/b.pdf", "C:\\A.pdf", "C:\\B.pdf"]);
    expect(known.map((b) => b.path)).toEqual(["C:\\B.pdf", "C:\\A.pdf"]);
    expect(known[0]).toBe(store.find("C:\\B.pdf"));
    expect(listener).not.toHaveBeenCalled();
    await vi.advanceTimersByTimeAsync(1_000);
    expect(host.writes).toEqual([]);

    time = 5_000;
    const added = store.add(["C:\\A.pdf", "D:\\New.pdf", "d:/NEW.pdf"]);
    expect(added.map((b) => [b.path, b.addedAt])).toEqual([
      ["C:\\A.pdf", 10],
      ["D:\\New.pdf", 5_000],
    ]);
    expect(listener).toHaveBeenCalledTimes(1);
    await vi.advanceTimersByTimeAsync(300);
    expect(host.lastWritten().books.map((b) => b.path)).toEqual(["C:\\A.pdf", "C:\\B.pdf", "D:\\New.pdf"]);
  });
});

describe("update and markOpened", () => {
  it("does nothing at all for a path without a record", async () => {
    const { store, host } = await loadedStore(storedText([book("C:\\A.pdf")]));
    const listener = vi.fn();
    store.subscribe(listener);
    store.update("C:\\Gone.pdf", { lastPage: 3 });
    await vi.advanceTimersByTimeAsync(1_000);
    expect(listener).not.toHaveBeenCalled();
    expect(host.writes).toEqual([]);
  });

  it("notifies and writes even when nothing changed", async () => {
    const { store, host } = await loadedStore(storedText([book("C:\\A.pdf", { lastPage: 3 })]));
    const listener = vi.fn();
    store.subscribe(listener);
    store.update("C:\\A.pdf", { lastPage: 3 });
    expect(listener).toHaveBeenCalledTimes(1);
    await vi.advanceTimersByTimeAsync(300);
    expect(host.writes).toHaveLength(1);
  });

  it("changes the store's own record, found by any spelling of its path", async () => {
    const { store } = await loadedStore(storedText([book("C:\\Books\\A.pdf")]));
    const record = store.find("C:\\Books\\A.pdf");
    store.update("c:/books/a.PDF", { pageCount: 120, pageAspect: 0.7 });
    store.update("C:\\Books\\A.pdf", { lastPage: 119, finishedAt: 77 });
    expect(record).toMatchObject({ path: "C:\\Books\\A.pdf", pageCount: 120, pageAspect: 0.7, lastPage: 119, finishedAt: 77 });
    expect(store.find("C:\\Books\\A.pdf")).toBe(record);
  });

  it.each<[string, [string, Partial<Book>][], number, number]>([
    ["patches several records with one notification and one write", [["C:\\A.pdf", { pageCount: 5 }], ["c:/b.pdf", { pageCount: 7 }], ["C:\\Gone.pdf", { pageCount: 9 }]], 1, 1],
    ["does nothing when no path has a record", [["C:\\Gone.pdf", { pageCount: 9 }]], 0, 0],
  ])("updateEach %s", async (_name, patches, notified, writes) => {
    const { store, host } = await loadedStore(storedText([book("C:\\A.pdf"), book("C:\\B.pdf")]));
    const listener = vi.fn();
    store.subscribe(listener);
    store.updateEach(patches);
    expect(listener).toHaveBeenCalledTimes(notified);
    await vi.advanceTimersByTimeAsync(300);
    expect(host.writes).toHaveLength(writes);
    if (notified > 0) expect([store.find("C:\\A.pdf")?.pageCount, store.find("C:\\B.pdf")?.pageCount]).toEqual([5, 7]);
  });

  it("markOpened stores the path as given and the time of the call", async () => {
    const { store, host } = await loadedStore(storedText([book("C:\\A.pdf"), book("C:\\B.pdf")]));
    time = 42_000;
    store.markOpened("c:/a.pdf");
    expect(store.find("C:\\A.pdf")?.lastOpenedAt).toBe(42_000);
    expect(store.lastBook?.path).toBe("C:\\A.pdf");
    await vi.advanceTimersByTimeAsync(300);
    expect(host.lastWritten().lastBookPath).toBe("c:/a.pdf");
  });
});

describe("remove and restore", () => {
  const four = () =>
    storedText([
      book("C:\\A.pdf", { lastOpenedAt: 1 }),
      book("C:\\B.pdf", { lastOpenedAt: 4 }),
      book("C:\\C.pdf", { lastOpenedAt: 3 }),
      book("C:\\D.pdf", { lastOpenedAt: 2 }),
    ]);
  const stored = (store: LibraryStore) => [...store.books].sort((a, b) => (a.path < b.path ? -1 : 1)).map((b) => b.path);

  it("gives the index in stored order and restore puts the very record back there", async () => {
    const { store, host } = await loadedStore(four());
    const listener = vi.fn();
    store.subscribe(listener);
    const removed = store.remove("c:/c.pdf");
    expect(removed?.index).toBe(2);
    expect(removed?.book.path).toBe("C:\\C.pdf");
    expect(store.find("C:\\C.pdf")).toBeUndefined();
    expect(listener).toHaveBeenCalledTimes(1);

    store.restore(removed!.book, removed!.index);
    expect(listener).toHaveBeenCalledTimes(2);
    expect(store.find("C:\\C.pdf")).toBe(removed!.book);
    await vi.advanceTimersByTimeAsync(300);
    expect(host.lastWritten().books.map((b) => b.path)).toEqual(["C:\\A.pdf", "C:\\B.pdf", "C:\\C.pdf", "C:\\D.pdf"]);
  });

  it("restores to the end when the list became shorter than the index", async () => {
    const { store, host } = await loadedStore(four());
    const removed = store.remove("C:\\D.pdf")!;
    expect(removed.index).toBe(3);
    store.remove("C:\\A.pdf");
    store.remove("C:\\B.pdf");
    store.restore(removed.book, removed.index);
    expect(stored(store)).toEqual(["C:\\C.pdf", "C:\\D.pdf"]);
    await vi.advanceTimersByTimeAsync(300);
    expect(host.lastWritten().books.map((b) => b.path)).toEqual(["C:\\C.pdf", "C:\\D.pdf"]);
  });

  it("does nothing when the same path was added again meanwhile", async () => {
    const { store } = await loadedStore(four());
    const removed = store.remove("C:\\B.pdf")!;
    const again = store.add(["c:/b.pdf"])[0];
    const listener = vi.fn();
    store.subscribe(listener);
    store.restore(removed.book, removed.index);
    expect(listener).not.toHaveBeenCalled();
    expect(store.find("C:\\B.pdf")).toBe(again);
    expect(store.books).toHaveLength(4);
  });

  it("gives null for an unknown path and changes nothing", async () => {
    const { store, host } = await loadedStore(four());
    const listener = vi.fn();
    store.subscribe(listener);
    expect(store.remove("C:\\Gone.pdf")).toBeNull();
    expect(listener).not.toHaveBeenCalled();
    await vi.advanceTimersByTimeAsync(1_000);
    expect(host.writes).toEqual([]);
  });

  it.each([
    ["the stored spelling", "C:\\B.pdf", "C:\\B.pdf", null],
    ["another case and slashes", "c:/b.PDF", "C:\\B.pdf", null],
    ["a different book", "C:\\A.pdf", "C:\\B.pdf", "C:\\B.pdf"],
    ["an empty lastBookPath", "C:\\B.pdf", "", ""],
  ])("removing with %s leaves lastBookPath %s → %s", async (_, removedPath, lastBookPath, expected) => {
    const { store, host } = await loadedStore(
      storedText([book("C:\\A.pdf", { lastOpenedAt: 1 }), book("C:\\B.pdf", { lastOpenedAt: 2 })], lastBookPath),
    );
    store.remove(removedPath);
    await vi.advanceTimersByTimeAsync(300);
    expect(host.lastWritten().lastBookPath).toBe(expected);
  });

  it("falls back to the latest opened book, which is the restored one again", async () => {
    const { store, host } = await loadedStore(four());
    store.markOpened("C:\\B.pdf");
    const removed = store.remove("C:\\B.pdf")!;
    expect(store.lastBook?.path).toBe("C:\\C.pdf");
    store.restore(removed.book, removed.index);
    expect(store.lastBook?.path).toBe("C:\\B.pdf");
    await vi.advanceTimersByTimeAsync(300);
    expect(host.lastWritten().lastBookPath).toBeNull();
  });
});

describe("subscribe", () => {
  it("calls listeners in subscription order, inside the change, each once", async () => {
    const { store } = await loadedStore(storedText([book("C:\\A.pdf")]));
    const calls: string[] = [];
    const first = () => calls.push(`first:${store.find("C:\\A.pdf")?.lastPage}`);
    const second = () => calls.push("second");
    store.subscribe(first);
    store.subscribe(second);
    store.subscribe(first);
    store.update("C:\\A.pdf", { lastPage: 5 });
    expect(calls).toEqual(["first:5", "second"]);
  });

  it("stops calling a listener once unsubscribed", async () => {
    const { store } = await loadedStore(null);
    const listener = vi.fn();
    const other = vi.fn();
    const unsubscribe = store.subscribe(listener);
    store.subscribe(other);
    unsubscribe();
    store.add(["C:\\A.pdf"]);
    expect(listener).not.toHaveBeenCalled();
    expect(other).toHaveBeenCalledTimes(1);
  });

  it("still writes a change whose listener throws", async () => {
    const { store, host } = await loadedStore(storedText([book("C:\\A.pdf")]));
    store.subscribe(() => {
      throw new Error("render failed");
    });
    expect(() => store.update("C:\\A.pdf", { lastPage: 8 })).toThrow("render failed");
    await vi.advanceTimersByTimeAsync(300);
    expect(host.lastWritten().books[0].lastPage).toBe(8);
  });

  it("lets a listener flush the change it is told about", async () => {
    const { store, host } = await loadedStore(storedText([book("C:\\A.pdf")]));
    let flushed: Promise<void> | undefined;
    store.subscribe(() => {
      flushed ??= store.flush();
    });
    store.update("C:\\A.pdf", { lastPage: 2 });
    await flushed;
    expect(host.writes).toHaveLength(1);
    await vi.advanceTimersByTimeAsync(1_000);
    expect(host.writes).toHaveLength(1);
  });
});

describe("books", () => {
  it("is a new list in display order on every read", async () => {
    const { store } = await loadedStore(
      storedText([book("C:\\A.pdf", { addedAt: 1 }), book("C:\\B.pdf", { addedAt: 2 }), book("C:\\C.pdf", { lastOpenedAt: 5 })]),
    );
    const first = store.books;
    expect(first.map((b) => b.path)).toEqual(["C:\\C.pdf", "C:\\B.pdf", "C:\\A.pdf"]);
    first.pop();
    expect(store.books).toHaveLength(3);
    expect(store.books).not.toBe(store.books);
  });
});

describe("settings", () => {
  it("start unset, are written once changed and not again for the same value", async () => {
    const { store, host } = await loadedStore(storedText([book("/b/a.pdf")]));
    expect(store.settings).toEqual({});
    store.updateSettings({ outlineOpen: true });
    expect(store.settings).toEqual({ outlineOpen: true });
    await vi.advanceTimersByTimeAsync(SAVE_DELAY_MS);
    expect(host.writes).toHaveLength(1);
    expect(host.lastWritten().settings).toEqual({ outlineOpen: true });
    store.updateSettings({ outlineOpen: true });
    await vi.advanceTimersByTimeAsync(SAVE_DELAY_MS);
    expect(host.writes).toHaveLength(1);
    store.updateSettings({ outlineOpen: false });
    await vi.advanceTimersByTimeAsync(SAVE_DELAY_MS);
    expect(host.lastWritten().settings).toEqual({ outlineOpen: false });
  });

  it("are what was stored, and a copy the caller cannot change them through", async () => {
    const stored = JSON.stringify({ version: 1, books: [], lastBookPath: null, settings: { outlineOpen: true } });
    const { store } = await loadedStore(stored);
    const settings = store.settings as { outlineOpen?: boolean };
    settings.outlineOpen = false;
    expect(store.settings).toEqual({ outlineOpen: true });
  });
});
