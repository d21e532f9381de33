import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { FileFacts } from "../shared/commands";
import { coverKey } from "../shared/cover-key";
import { PUBLISH_GAP_MS, UNSEEN_GAP_MS, CoverCache, LOADING, type CoverDocument, type CoverSources } from "./covers";
import { bookStatusLabel, newBook, type Book } from "../shared/library-document";
import { deferred, type Deferred } from "../test-support/deferred";
import { tick } from "../test-support/tick";

vi.mock("../pdf/pdf", () => ({ openDocument: vi.fn(), closeDocument: vi.fn(), renderPage: vi.fn() }));
vi.mock("./cover-picture", () => ({ coverJpeg: vi.fn(), jpegUrl: vi.fn() }));

const FACTS: FileFacts = { size: 1000, modifiedMs: 1700000000000 };
const JPEG = Uint8Array.of(0xff, 0xd8, 0xff, 0xd9);

/** A host whose answers the test gives by hand, in any order. */
class FakeHost implements CoverSources {
  files = new Map<string, FileFacts>();
  stored = new Map<string, Uint8Array>();
  log: string[] = [];
  infoCalls: Deferred<FileFacts>[] = [];
  /** Renders waiting for the test; each is the open of one document. */
  opens: { path: string; answer: Deferred<CoverDocument> }[] = [];
  holdInfo = false;
  holdOpens = false;
  failSave = false;
  failLoad = false;
  jpegFor: (doc: CoverDocument) => Promise<Uint8Array> = async () => JPEG;
  urls = 0;
  revoked: string[] = [];
  openNow = 0;
  openMost = 0;

  fileInfo = async (path: string): Promise<FileFacts> => {
    this.log.push(`file_info ${path}`);
    const facts = this.files.get(path);
    if (this.holdInfo) {
      const answer = deferred<FileFacts>();
      this.infoCalls.push(answer);
      return answer.promise;
    }
    if (facts === undefined) throw "지정된 파일을 찾을 수 없습니다. (os error 2)";
    return facts;
  };

  coverLoad = async (key: string): Promise<Uint8Array> => {
    this.log.push(`cover_load ${key}`);
    if (this.failLoad) throw "표지 폴더를 읽지 못했습니다";
    return this.stored.get(key) ?? new Uint8Array();
  };

  coverSave = async (key: string, jpeg: Uint8Array): Promise<unknown> => {
    this.log.push(`cover_save ${key}`);
    if (this.failSave) throw "No space left on device (os error 28)";
    this.stored.set(key, jpeg);
    return null;
  };

  openDocument = (path: string): Promise<CoverDocument> => {
    this.log.push(`open ${path}`);
    this.openMost = Math.max(this.openMost, ++this.openNow);
    const answer = deferred<CoverDocument>();
    this.opens.push({ path, answer });
    if (!this.holdOpens) answer.resolve({ pageCount: 352, pageAspect: 0.667 });
    return answer.promise;
  };

  coverJpeg = (doc: CoverDocument) => this.jpegFor(doc);

  closeDocument = async (): Promise<void> => {
    this.log.push("close");
    this.openNow--;
  };

  jpegUrl = (): string => `blob:cover-${++this.urls}`;
  revokeUrl = (url: string): void => {
    this.revoked.push(url);
  };

  count(prefix: string): number {
    return this.log.filter((line) => line.startsWith(prefix)).length;
  }
}

/** Just enough store: records by path, and the patches it was given. */
class FakeStore {
  books = new Map<string, Book>();
  patches: [string, Partial<Book>][] = [];
  /** How many times the store told its subscribers. */
  told = 0;
  find = (path: string) => this.books.get(path);
  updateEach = (patches: ReadonlyArray<readonly [string, Partial<Book>]>) => {
    for (const [path, patch] of patches) {
      const book = this.books.get(path);
      if (!book) continue;
      this.patches.push([path, patch]);
      Object.assign(book, patch);
    }
    this.told += 1;
  };
}

/** Lets every queued promise step run: a cover's lookup, save and render take many. */
const settle = () => tick(20);

let host: FakeHost;
let store: FakeStore;
let changes: string[];
let covers: CoverCache;

beforeEach(() => {
  host = new FakeHost();
  store = new FakeStore();
  changes = [];
  covers = new CoverCache(store, (path) => changes.push(path), host, 0, 0);
  vi.spyOn(console, "warn").mockImplementation(() => {});
});

afterEach(() => {
  vi.restoreAllMocks();
});

function addBook(path: string, facts: FileFacts | null = FACTS): Book {
  const book = newBook(path, 1);
  store.books.set(path, book);
  if (facts) host.files.set(path, facts);
  return book;
}

describe("CoverCache lookups", () => {
  it("answers loading at once, one lookup for repeated and differently spelled requests", async () => {
    addBook("C:\\Books\\A.pdf");
    host.stored.set(coverKey("C:\\Books\\A.pdf", FACTS), JPEG);

    expect(covers.get({ path: "C:\\Books\\A.pdf" })).toBe(LOADING);
    expect(covers.get({ path: "c:/books/a.pdf" })).toBe(LOADING);
    await settle();

    expect(host.count("file_info")).toBe(1);
    expect(covers.get({ path: "c:/books/a.pdf" })).toEqual({ status: "ready", url: "blob:cover-1" });
    expect(changes).toEqual(["C:\\Books\\A.pdf"]);
  });

  it("shows a stored cover without opening the PDF or touching the record", async () => {
    const book = addBook("/books/a.pdf");
    host.stored.set(coverKey("/books/a.pdf", FACTS), JPEG);
    covers.get(book);
    await settle();
    expect(host.log).toEqual([`file_info /books/a.pdf`, `cover_load ${coverKey("/books/a.pdf", FACTS)}`]);
    expect(store.patches).toEqual([]);
    expect(covers.peek("/books/a.pdf")?.status).toBe("ready");
  });

  it("marks a book whose file is gone missing without asking for its cover", async () => {
    const book = addBook("/books/gone.pdf", null);
    covers.get(book);
    await settle();
    expect(covers.get(book)).toEqual({ status: "missing" });
    expect(host.log).toEqual(["file_info /books/gone.pdf"]);
    expect(changes).toEqual(["/books/gone.pdf"]);
  });

  it("renders when the stored cover cannot be read", async () => {
    const book = addBook("/books/a.pdf");
    host.failLoad = true;
    covers.get(book);
    await settle();
    expect(host.count("open")).toBe(1);
    expect(covers.get(book).status).toBe("ready");
  });

  it("peek starts nothing", () => {
    addBook("/books/a.pdf");
    expect(covers.peek("/books/a.pdf")).toBeUndefined();
    expect(host.log).toEqual([]);
  });
});

describe("CoverCache renders", () => {
  it("looks 50 books up side by side and renders them two at a time, in order", async () => {
    host.holdInfo = true;
    host.holdOpens = true;
    const books = Array.from({ length: 50 }, (_, i) => addBook(`/books/${i}.pdf`));
    for (const book of books) covers.get(book);
    await settle();
    // Every lookup is under way before any has been answered.
    expect(host.infoCalls).toHaveLength(50);
    for (const call of host.infoCalls) call.resolve(FACTS);
    await settle();
    expect(host.count("cover_load")).toBe(50);

    for (let i = 0; i < 50; i++) {
      // The one being answered and the next one are open.
      expect(host.opens).toHaveLength(Math.min(i + 2, 50));
      expect(host.opens[i].path).toBe(`/books/${i}.pdf`);
      host.opens[i].answer.resolve({ pageCount: 10, pageAspect: 0.7 });
      await settle();
    }
    expect(host.openMost).toBe(2);
    expect(host.count("cover_save")).toBe(50);
    expect(host.count("close")).toBe(50);
    expect(books.every((book) => covers.get(book).status === "ready")).toBe(true);
  });

  it("renders the books in view first, in display order, then the rest oldest first", async () => {
    host.holdOpens = true;
    const books = Array.from({ length: 8 }, (_, i) => addBook(`/books/${i}.pdf`));
    for (const book of books) covers.get(book);
    await settle();
    // The first renders start before anything is known to be in view.
    expect(host.opens.map((open) => open.path)).toEqual(["/books/0.pdf", "/books/1.pdf"]);
    // Scrolled on: 6 and 5 are on screen.
    covers.want(["/books/6.pdf", "/books/5.pdf", "/books/0.pdf"]);
    for (let i = 0; i < 8; i++) {
      host.opens[i].answer.resolve({ pageCount: 1, pageAspect: 0.7 });
      await settle();
      if (i === 1) covers.want(["/books/7.pdf"]);
    }
    expect(host.opens.map((open) => open.path)).toEqual([0, 1, 6, 5, 7, 2, 3, 4].map((i) => `/books/${i}.pdf`));
    expect(host.openMost).toBe(2);
    expect(books.every((book) => covers.get(book).status === "ready")).toBe(true);
  });

  it("starts no render while the books in view keep changing", async () => {
    vi.useFakeTimers({ toFake: ["setTimeout", "performance"] });
    try {
      covers = new CoverCache(store, (path) => changes.push(path), host, 150, 0);
      host.holdOpens = true;
      const books = Array.from({ length: 3 }, (_, i) => addBook(`/books/${i}.pdf`));
      covers.want([books[0].path]);
      for (const book of books) covers.get(book);
      await vi.advanceTimersByTimeAsync(100);
      expect(host.opens).toHaveLength(0);
      // Still scrolling: the wait starts again (2.5 times the 100 ms gap), and the latest view wins.
      covers.want([books[2].path]);
      await vi.advanceTimersByTimeAsync(240);
      expect(host.opens).toHaveLength(0);
      await vi.advanceTimersByTimeAsync(20);
      // The book in view, and beside it the oldest other.
      expect(host.opens.map((open) => open.path)).toEqual([books[2].path, books[0].path]);
      // A render under way finishes; the next waits for the view to rest
      // again, 2.5 times the 260 ms since the last move.
      covers.want([books[1].path]);
      host.opens[0].answer.resolve({ pageCount: 1, pageAspect: 0.7 });
      await vi.advanceTimersByTimeAsync(640);
      expect(host.opens).toHaveLength(2);
      await vi.advanceTimersByTimeAsync(20);
      expect(host.opens.map((open) => open.path)).toEqual([books[2].path, books[0].path, books[1].path]);
    } finally {
      vi.useRealTimers();
    }
  });

  it("waits longer when the moves of one scroll come far apart, as frames do on a slow machine", async () => {
    vi.useFakeTimers({ toFake: ["setTimeout", "performance"] });
    try {
      covers = new CoverCache(store, (path) => changes.push(path), host, 150, 0);
      host.holdOpens = true;
      // A scroll under way whose frames come 400 ms apart: 400 ms without a move is no rest.
      covers.moved();
      await vi.advanceTimersByTimeAsync(400);
      covers.moved();
      covers.get(addBook("/books/a.pdf"));
      for (let i = 0; i < 8; i++) {
        covers.moved();
        await vi.advanceTimersByTimeAsync(400);
      }
      expect(host.opens).toHaveLength(0);
      // It rests once 2.5 gaps have passed without a move.
      await vi.advanceTimersByTimeAsync(550);
      expect(host.opens).toHaveLength(0);
      await vi.advanceTimersByTimeAsync(60);
      expect(host.opens).toHaveLength(1);
      // A lone move long after is a new gesture: the usual rest again.
      host.opens[0].answer.resolve({ pageCount: 1, pageAspect: 0.7 });
      await vi.advanceTimersByTimeAsync(2000);
      covers.moved();
      covers.get(addBook("/books/b.pdf"));
      await vi.advanceTimersByTimeAsync(140);
      expect(host.opens).toHaveLength(1);
      await vi.advanceTimersByTimeAsync(20);
      expect(host.opens).toHaveLength(2);
    } finally {
      vi.useRealTimers();
    }
  });

  it("renders once for a book forgotten and asked for again before its turn", async () => {
    host.holdOpens = true;
    const first = addBook("/books/first.pdf");
    const second = addBook("/books/second.pdf");
    const again = addBook("/books/again.pdf");
    covers.get(first);
    covers.get(second);
    covers.get(again);
    await settle();
    covers.forget(again.path);
    covers.get(again);
    await settle();
    for (let i = 0; i < host.opens.length; i++) {
      host.opens[i].answer.resolve({ pageCount: 1, pageAspect: 0.7 });
      await settle();
    }
    expect(host.opens.map((open) => open.path)).toEqual([first.path, second.path, again.path]);
    expect(covers.get(again).status).toBe("ready");
  });

  it("stores the picture under the key, fills in missing page facts and shows it before saving", async () => {
    const fresh = addBook("/books/fresh.pdf");
    const known = addBook("/books/known.pdf");
    Object.assign(known, { pageCount: 12, pageAspect: 1.4 });
    const half = addBook("/books/half.pdf");
    half.pageCount = 99;
    for (const book of [fresh, known, half]) covers.get(book);
    await settle();

    expect(host.stored.get(coverKey("/books/fresh.pdf", FACTS))).toBe(JPEG);
    expect(store.patches).toEqual([
      ["/books/fresh.pdf", { pageCount: 352, pageAspect: 0.667 }],
      ["/books/half.pdf", { pageCount: 352, pageAspect: 0.667 }],
    ]);
    expect(known).toMatchObject({ pageCount: 12, pageAspect: 1.4 });
    // The status is set before the save is asked for.
    const firstSave = host.log.indexOf(`cover_save ${coverKey("/books/fresh.pdf", FACTS)}`);
    expect(firstSave).toBeGreaterThan(host.log.indexOf("open /books/fresh.pdf"));
  });

  it("marks a protected book locked without a warning, and draws it from the reader's open later", async () => {
    const warned = vi.mocked(console.warn);
    const locked = addBook("/books/locked.pdf");
    host.openDocument = () => Promise.reject(Object.assign(new Error("No password given"), { name: "PasswordException" }));
    expect(covers.get(locked)).toBe(LOADING);
    await settle();
    expect(covers.get(locked).status).toBe("locked");
    expect(warned).not.toHaveBeenCalled();
    expect(bookStatusLabel(locked, false, true)).toBe("암호가 있는 PDF");

    await covers.drawFromOpen("/books/locked.pdf", { pageCount: 3, pageAspect: 0.7 });
    expect(covers.get(locked).status).toBe("ready");
    expect(host.stored.get(coverKey("/books/locked.pdf", FACTS))).toBe(JPEG);
    expect(changes.at(-1)).toBe("/books/locked.pdf");
  });

  it("does not re-create a book removed during its render", async () => {
    host.holdOpens = true;
    const book = addBook("/books/a.pdf");
    covers.get(book);
    await settle();
    store.books.delete("/books/a.pdf");
    host.opens[0].answer.resolve({ pageCount: 3, pageAspect: 0.7 });
    await settle();
    expect(store.patches).toEqual([]);
    expect(covers.get(book).status).toBe("ready");
  });

  it.each([
    ["the open fails", (h: FakeHost) => (h.openDocument = async () => Promise.reject(new Error("잘못된 PDF"))), 0],
    ["the encoder gives nothing", (h: FakeHost) => (h.jpegFor = async () => Promise.reject(new Error("표지를 JPEG로 바꾸지 못했습니다"))), 1],
  ])("fails for good when %s, closes what it opened, and the queue moves on", async (_, breakIt, closes) => {
    const bad = addBook("/books/bad.pdf");
    const good = addBook("/books/good.pdf");
    breakIt(host);
    covers.get(bad);
    await settle();
    host.openDocument = new FakeHost().openDocument.bind(host);
    host.jpegFor = async () => JPEG;
    covers.get(good);
    await settle();

    expect(covers.get(bad)).toEqual({ status: "failed" });
    expect(covers.get(good).status).toBe("ready");
    expect(host.count("close")).toBe(closes + 1);
    expect(console.warn).toHaveBeenCalledWith("표지를 그리지 못했습니다", "/books/bad.pdf", expect.any(Error));
    // Not tried again in the same run.
    const asked = host.log.length;
    covers.get(bad);
    await settle();
    expect(host.log).toHaveLength(asked);
  });

  it("keeps a picture that could not be saved, and draws it again only after forget", async () => {
    host.failSave = true;
    const book = addBook("/books/a.pdf");
    covers.get(book);
    await settle();
    expect(covers.get(book).status).toBe("ready");
    expect(console.warn).toHaveBeenCalledWith("표지를 저장하지 못했습니다", "No space left on device (os error 28)");
    covers.get(book);
    await settle();
    expect(host.count("open")).toBe(1);
  });

  it("starts the next render only after a document in flight is closed", async () => {
    let releaseClose!: () => void;
    host.closeDocument = () =>
      new Promise<void>((resolve) => {
        host.log.push("close");
        releaseClose = () => {
          host.openNow--;
          resolve();
        };
      });
    covers.get(addBook("/books/1.pdf"));
    covers.get(addBook("/books/2.pdf"));
    covers.get(addBook("/books/3.pdf"));
    await settle();
    expect(host.count("open")).toBe(2);
    releaseClose();
    await settle();
    expect(host.count("open")).toBe(3);
  });
});

describe("CoverCache tells its changes in groups", () => {
  it("tells stored covers looked up together at once, and rendered ones at most every gap, each group with its page facts", async () => {
    vi.useFakeTimers({ toFake: ["setTimeout", "performance"] });
    try {
      covers = new CoverCache(store, (path) => changes.push(path), host, 0, PUBLISH_GAP_MS);
      const stored = ["/books/s1.pdf", "/books/s2.pdf"].map((path) => addBook(path));
      for (const book of stored) host.stored.set(coverKey(book.path, FACTS), JPEG);
      host.holdOpens = true;
      const drawn = ["/books/r1.pdf", "/books/r2.pdf", "/books/r3.pdf"].map((path) => addBook(path));
      for (const book of [...stored, ...drawn]) covers.get(book);
      await vi.advanceTimersByTimeAsync(10);
      // Known at once, told together after a short gather.
      expect(stored.every((book) => covers.peek(book.path)?.status === "ready")).toBe(true);
      expect(changes).toEqual([]);
      await vi.advanceTimersByTimeAsync(60);
      expect(changes).toEqual(stored.map((book) => book.path));
      expect(store.told).toBe(0);

      // Three renders end 100 ms apart: none is told before the gap since the last group is over.
      for (let i = 0; i < drawn.length; i++) {
        if (i > 0) await vi.advanceTimersByTimeAsync(100);
        host.opens[i].answer.resolve({ pageCount: 10 + i, pageAspect: 0.7 });
        await vi.advanceTimersByTimeAsync(0);
      }
      expect(drawn.every((book) => covers.peek(book.path)?.status === "ready")).toBe(true);
      expect(changes).toHaveLength(2);
      expect(store.told).toBe(0);
      await vi.advanceTimersByTimeAsync(PUBLISH_GAP_MS);
      expect(changes.slice(2)).toEqual(drawn.map((book) => book.path));
      // Their page facts reached the store in one change, before the covers were told.
      expect(store.told).toBe(1);
      expect(drawn.map((book) => store.books.get(book.path)?.pageCount)).toEqual([10, 11, 12]);
    } finally {
      vi.useRealTimers();
    }
  });
  it("tells changes of books out of view at most every longer gap, or with one in view, when they come into view, or when the renders end", async () => {
    vi.useFakeTimers({ toFake: ["setTimeout", "performance"] });
    try {
      covers = new CoverCache(store, (path) => changes.push(path), host, 0, PUBLISH_GAP_MS);
      host.holdOpens = true;
      const paths = ["/books/v.pdf", "/books/o1.pdf", "/books/o2.pdf", "/books/o3.pdf", "/books/o4.pdf", "/books/o5.pdf"];
      const [seen, ...unseen] = paths.map((path) => addBook(path));
      const finish = async (book: Book) => {
        host.opens.find((open) => open.path === book.path)?.answer.resolve({ pageCount: 5, pageAspect: 0.7 });
        await vi.advanceTimersByTimeAsync(0);
      };
      covers.want([seen.path]);
      for (const book of [seen, ...unseen]) covers.get(book);
      await vi.advanceTimersByTimeAsync(10);

      // Out of view: the first is told after a short gather, the next only a longer gap later, with its page facts.
      await finish(unseen[0]);
      await vi.advanceTimersByTimeAsync(60);
      expect(changes).toEqual([unseen[0].path]);
      await finish(unseen[1]);
      await vi.advanceTimersByTimeAsync(PUBLISH_GAP_MS);
      expect(changes).toHaveLength(1);
      await vi.advanceTimersByTimeAsync(UNSEEN_GAP_MS - PUBLISH_GAP_MS);
      expect(changes).toEqual([unseen[0].path, unseen[1].path]);
      expect(store.books.get(unseen[1].path)?.pageCount).toBe(5);

      // Out of view, then in view: told together in the in-view group.
      await finish(unseen[2]);
      await vi.advanceTimersByTimeAsync(100);
      await finish(seen);
      await vi.advanceTimersByTimeAsync(PUBLISH_GAP_MS);
      expect(changes.slice(2).sort()).toEqual([seen.path, unseen[2].path].sort());
      expect(store.told).toBe(3);

      // Out of view while renders go on: told as soon as the book comes into view.
      await finish(unseen[3]);
      await vi.advanceTimersByTimeAsync(PUBLISH_GAP_MS);
      expect(changes).toHaveLength(4);
      covers.want([seen.path, unseen[3].path]);
      await vi.advanceTimersByTimeAsync(60);
      expect(changes.at(-1)).toBe(unseen[3].path);

      // The last render: nothing is left to wait for.
      await finish(unseen[4]);
      await vi.advanceTimersByTimeAsync(60);
      expect(changes.at(-1)).toBe(unseen[4].path);
      expect(changes).toHaveLength(6);
    } finally {
      vi.useRealTimers();
    }
  });
});

describe("CoverCache forget", () => {
  it("revokes a ready picture, and a touched file gets a new key and a new render", async () => {
    const book = addBook("/books/a.pdf");
    covers.get(book);
    await settle();
    const first = covers.get(book);
    expect(first.status).toBe("ready");

    covers.forget("/books/a.pdf");
    expect(host.revoked).toEqual([first.status === "ready" ? first.url : ""]);
    const touched = { ...FACTS, modifiedMs: FACTS.modifiedMs + 1 };
    host.files.set("/books/a.pdf", touched);
    expect(covers.get(book)).toBe(LOADING);
    await settle();

    expect(host.count("open")).toBe(2);
    expect(host.stored.has(coverKey("/books/a.pdf", FACTS))).toBe(true);
    expect(host.stored.has(coverKey("/books/a.pdf", touched))).toBe(true);
  });

  it("of a path without an entry does nothing", () => {
    covers.forget("/nowhere.pdf");
    expect(host.revoked).toEqual([]);
    expect(changes).toEqual([]);
  });

  it("lets a lookup under way land afterwards", async () => {
    host.holdInfo = true;
    const book = addBook("/books/a.pdf", null);
    covers.get(book);
    await settle();
    covers.forget(book.path);
    expect(covers.peek(book.path)).toBeUndefined();
    host.infoCalls[0].reject("gone");
    await settle();
    expect(covers.peek(book.path)).toEqual({ status: "missing" });
    expect(changes).toEqual([book.path]);
  });
});
