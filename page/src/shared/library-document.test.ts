import { describe, expect, it } from "vitest";
import {
  addBooks,
  bookStatusLabel,
  emptyLibrary,
  findBook,
  MAX_LONE_PAGES,
  newBook,
  normalizeBook,
  parseLibrary,
  pickLastBook,
  serializeLibrary,
  sortBooks,
  type Book,
  type LibraryDocument,
} from "./library-document";

const EMPTY_TEXT = '{"version":1,"books":[],"lastBookPath":null}';

function book(path: string, fields: Partial<Book> = {}): Book {
  return { ...newBook(path, 0), ...fields };
}

function library(books: Book[], lastBookPath: string | null = null): LibraryDocument {
  return { version: 1, books, lastBookPath };
}

describe("emptyLibrary", () => {
  it("is a fresh document every time", () => {
    const a = emptyLibrary();
    a.books.push(newBook("C:\\A.pdf", 1));
    expect(emptyLibrary()).toEqual({ version: 1, books: [], lastBookPath: null });
  });
});

describe("parseLibrary on damaged input", () => {
  it.each([
    ["the empty text", ""],
    ["text that is not JSON", "서재"],
    ["cut-off JSON", '{"version":1,"books":[{"path":"C:\\\\A.pdf"'],
    ["an array", "[]"],
    ["null", "null"],
    ["a number", "42"],
    ["a string", '"books"'],
    ["books as an object", '{"books":{}}'],
    ["books missing", '{"version":1,"lastBookPath":"C:\\\\A.pdf"}'],
    ["books as null", '{"books":null}'],
  ])("reads %s as the empty document", (_, text) => {
    expect(parseLibrary(text)).toEqual(emptyLibrary());
  });

  it("drops elements that are not records with a usable path", () => {
    const text = JSON.stringify({
      books: [1, null, [], "C:\\A.pdf", true, { path: "" }, { path: 5 }, { title: "no path" }, { path: "C:\\Kept.pdf" }],
    });
    expect(parseLibrary(text).books.map((b) => b.path)).toEqual(["C:\\Kept.pdf"]);
  });

  it("keeps the first of records with the same path key, as written", () => {
    const text = JSON.stringify({
      books: [
        { path: "C:\\Books\\A.pdf", title: "first" },
        { path: "c:/books/a.pdf", title: "second" },
        { path: "/home/u/A.pdf" },
        { path: "/home/u/a.pdf" },
      ],
    });
    const parsed = parseLibrary(text);
    expect(parsed.books.map((b) => [b.path, b.title])).toEqual([
      ["C:\\Books\\A.pdf", "first"],
      ["/home/u/A.pdf", "A"],
      ["/home/u/a.pdf", "a"],
    ]);
  });

  it.each([
    ["a string", "C:\\A.pdf", "C:\\A.pdf"],
    ["the empty string", "", ""],
    ["a number", 3, null],
    ["null", null, null],
    ["missing", undefined, null],
  ])("reads lastBookPath holding %s", (_, stored, expected) => {
    expect(parseLibrary(JSON.stringify({ books: [], lastBookPath: stored })).lastBookPath).toBe(expected);
  });

  it("writes back a version 7 document as version 1 without its unknown keys", () => {
    const text = JSON.stringify({
      version: 7,
      extra: { nested: true },
      books: [{ path: "C:\\A.pdf", title: "A", addedAt: 5, shelf: "kept?" }],
      lastBookPath: null,
    });
    expect(serializeLibrary(parseLibrary(text))).toBe(
      '{"version":1,"books":[{"path":"C:\\\\A.pdf","title":"A","addedAt":5,"lastOpenedAt":null,"lastPage":0,' +
        '"pageCount":null,"pageAspect":null,"isCoverSingle":true,"finishedAt":null}],"lastBookPath":null}',
    );
  });

  it("never throws on deeply nested text", () => {
    const deep = "[".repeat(200_000) + "]".repeat(200_000);
    expect(parseLibrary(deep)).toEqual(emptyLibrary());
    expect(parseLibrary(`{"books":${deep}}`)).toEqual(emptyLibrary());
  });
});

describe("normalizeBook", () => {
  const complete: Book = {
    path: "C:\\A.pdf",
    title: "제목",
    addedAt: 100,
    lastOpenedAt: 200,
    lastPage: 7,
    pageCount: 300,
    pageAspect: 0.7071,
    isCoverSingle: false,
    finishedAt: 400,
  };

  it("keeps a complete record, with exactly the nine keys in order", () => {
    const { finishedAt, ...rest } = complete;
    const result = normalizeBook({ finishedAt, extra: 1, ...rest });
    expect(result).toEqual(complete);
    expect(Object.keys(result!)).toEqual([
      "path",
      "title",
      "addedAt",
      "lastOpenedAt",
      "lastPage",
      "pageCount",
      "pageAspect",
      "isCoverSingle",
      "finishedAt",
    ]);
  });

  it("fills the defaults of a record holding only its path", () => {
    expect(normalizeBook({ path: "D:/scan/Deep Work OCR.PDF" })).toEqual({
      path: "D:/scan/Deep Work OCR.PDF",
      title: "Deep Work",
      addedAt: 0,
      lastOpenedAt: null,
      lastPage: 0,
      pageCount: null,
      pageAspect: null,
      isCoverSingle: true,
      finishedAt: null,
    });
  });

  it.each([
    ["a number", 1],
    ["null", null],
    ["an array", [{ path: "C:\\A.pdf" }]],
    ["a string", "C:\\A.pdf"],
    ["an empty path", { path: "" }],
    ["a numeric path", { path: 5 }],
    ["no path", { title: "A" }],
  ])("gives nothing for %s", (_, value) => {
    expect(normalizeBook(value)).toBeUndefined();
  });

  it.each<[string, Record<string, unknown>, Partial<Book>]>([
    ["a fractional lastPage rounds down", { lastPage: 3.7 }, { lastPage: 3 }],
    ["a negative lastPage", { lastPage: -2 }, { lastPage: 0 }],
    ["a string lastPage", { lastPage: "5" }, { lastPage: 0 }],
    ["isCoverSingle as the string false", { isCoverSingle: "false" }, { isCoverSingle: true }],
    ["isCoverSingle as a number", { isCoverSingle: 0 }, { isCoverSingle: true }],
    ["isCoverSingle false", { isCoverSingle: false }, { isCoverSingle: false }],
    ["a title of spaces stays", { title: "   " }, { title: "   " }],
    ["an empty title is derived", { title: "" }, { title: "A" }],
    ["a numeric title is derived", { title: 9 }, { title: "A" }],
    ["a string addedAt", { addedAt: "100" }, { addedAt: 0 }],
    ["a null addedAt", { addedAt: null }, { addedAt: 0 }],
    ["a boolean lastOpenedAt", { lastOpenedAt: true }, { lastOpenedAt: null }],
    ["pageCount 0 stays", { pageCount: 0 }, { pageCount: 0 }],
    ["a negative fractional pageCount stays", { pageCount: -2.5 }, { pageCount: -2.5 }],
    ["a string pageAspect", { pageAspect: "0.7" }, { pageAspect: null }],
    ["a string finishedAt", { finishedAt: "yesterday" }, { finishedAt: null }],
  ])("%s", (_, stored, expected) => {
    expect(normalizeBook({ path: "C:\\A.pdf", ...stored })).toMatchObject(expected);
  });

  // Each layout key reads as set only when it holds a usable value; anything else as absent.
  it.each<[string, Record<string, unknown>, Partial<Book>]>([
    ["isRightToLeft true", { isRightToLeft: true }, { isRightToLeft: true }],
    ["isRightToLeft false", { isRightToLeft: false }, {}],
    ["isRightToLeft as a string", { isRightToLeft: "true" }, {}],
    ["isRightToLeft as a number", { isRightToLeft: 1 }, {}],
    ["isOnePage true", { isOnePage: true }, { isOnePage: true }],
    ["isOnePage null", { isOnePage: null }, {}],
    ["lonePages in order", { lonePages: [4, 10] }, { lonePages: [4, 10] }],
    ["lonePages sorted and merged", { lonePages: [10, 4, 10, 4, 7] }, { lonePages: [4, 7, 10] }],
    ["lonePages of page 1, 0 and negatives", { lonePages: [1, 0, -3, 5] }, { lonePages: [5] }],
    ["lonePages of fractions", { lonePages: [2.5, 3, 1e-9] }, { lonePages: [3] }],
    ["lonePages of huge numbers", { lonePages: [1e300, 2 ** 53, 2 ** 53 - 1, Infinity] }, { lonePages: [2 ** 53 - 1] }],
    ["lonePages of strings, nulls and arrays", { lonePages: ["4", null, [6], { page: 8 }, 9] }, { lonePages: [9] }],
    ["lonePages with nothing usable", { lonePages: ["4", 1, -2] }, {}],
    ["lonePages empty", { lonePages: [] }, {}],
    ["lonePages as a number", { lonePages: 4 }, {}],
    ["lonePages as an object", { lonePages: { 0: 4, length: 1 } }, {}],
    ["isTrimmed true", { isTrimmed: true }, { isTrimmed: true }],
    ["isTrimmed false", { isTrimmed: false }, {}],
    ["isTrimmed as a string", { isTrimmed: "yes" }, {}],
    ["isTrimmed as a number", { isTrimmed: 1 }, {}],
  ])("layout key: %s", (_, stored, expected) => {
    const result = normalizeBook({ path: "C:\\A.pdf", ...stored })!;
    const layout = { isRightToLeft: result.isRightToLeft, isOnePage: result.isOnePage, lonePages: result.lonePages, isTrimmed: result.isTrimmed };
    expect(layout).toEqual({ isRightToLeft: undefined, isOnePage: undefined, lonePages: undefined, isTrimmed: undefined, ...expected });
    // Keys never set are not there at all, so the record writes back as before.
    for (const key of ["isRightToLeft", "isOnePage", "lonePages", "isTrimmed"] as const) expect(key in result).toBe(key in expected);
  });

  it("reads 100,000 stored lone pages without a stall, keeping the lowest 10,000 distinct ones", () => {
    const stored = Array.from({ length: 100_000 }, (_, i) => (i % 4 === 0 ? 100_000 - i : i % 4 === 1 ? -i : i % 4 === 2 ? i + 0.5 : String(i)));
    stored.push(...stored.slice(0, 20_000));
    const text = JSON.stringify({ books: [{ path: "C:\\A.pdf", lonePages: stored }] });
    const started = performance.now();
    const pages = parseLibrary(text).books[0].lonePages!;
    expect(performance.now() - started).toBeLessThan(1000);
    expect(pages).toHaveLength(MAX_LONE_PAGES);
    expect(pages[0]).toBe(4);
    expect(pages[MAX_LONE_PAGES - 1]).toBe(40_000);
    expect(pages.every((page, i) => i === 0 || page > pages[i - 1])).toBe(true);
  });

  it("keeps a record with every layout key set, the four after finishedAt in order", () => {
    const result = normalizeBook({ isTrimmed: true, lonePages: [12, 3], isOnePage: true, isRightToLeft: true, ...complete });
    expect(result).toEqual({ ...complete, isRightToLeft: true, isOnePage: true, lonePages: [3, 12], isTrimmed: true });
    expect(Object.keys(result!).slice(8)).toEqual(["finishedAt", "isRightToLeft", "isOnePage", "lonePages", "isTrimmed"]);
  });

  it("treats numbers too large for a double as absent", () => {
    const parsed = parseLibrary('{"books":[{"path":"C:\\\\A.pdf","addedAt":1e400,"lastPage":1e999,"pageCount":-1e400}]}');
    expect(parsed.books[0]).toMatchObject({ addedAt: 0, lastPage: 0, pageCount: null });
  });

  it("reads a stored -0 as 0, as it is written back", () => {
    const text = '{"books":[{"path":"C:\\\\","addedAt":-0,"lastOpenedAt":-0,"lastPage":-0,"pageCount":-0,"pageAspect":-0,"finishedAt":-0}]}';
    const loaded = parseLibrary(text);
    for (const value of [loaded.books[0].addedAt, loaded.books[0].lastOpenedAt, loaded.books[0].lastPage, loaded.books[0].pageCount]) {
      expect(Object.is(value, 0)).toBe(true);
    }
    expect(parseLibrary(serializeLibrary(loaded))).toEqual(loaded);
  });
});

describe("serializeLibrary", () => {
  it("writes the empty document as the fixed text", () => {
    expect(serializeLibrary(emptyLibrary())).toBe(EMPTY_TEXT);
    expect(parseLibrary(EMPTY_TEXT)).toEqual(emptyLibrary());
  });

  it("writes compact JSON with keys in record order, non-ASCII as itself and shortest numbers", () => {
    // Fields given out of order, as a patched record might hold them.
    const shuffled = {
      finishedAt: null,
      isCoverSingle: false,
      pageAspect: 0.7071067811865476,
      pageCount: 320,
      lastPage: 99,
      lastOpenedAt: 1734567890123.5,
      addedAt: 1734567890123,
      title: "파이썬 입문 \"2판\"",
      path: "C:\\스캔\\파이썬_입문.pdf",
    } as Book;
    const document = library([shuffled], "C:\\스캔\\파이썬_입문.pdf");
    expect(serializeLibrary(document)).toBe(
      '{"version":1,"books":[{"path":"C:\\\\스캔\\\\파이썬_입문.pdf","title":"파이썬 입문 \\"2판\\"",' +
        '"addedAt":1734567890123,"lastOpenedAt":1734567890123.5,"lastPage":99,"pageCount":320,' +
        '"pageAspect":0.7071067811865476,"isCoverSingle":false,"finishedAt":null}],' +
        '"lastBookPath":"C:\\\\스캔\\\\파이썬_입문.pdf"}',
    );
  });

  it("writes version 1 whatever the document holds, and only the nine record keys", () => {
    const document = { version: 7, books: [{ ...book("C:\\A.pdf"), shelf: "x" }], lastBookPath: null };
    const text = serializeLibrary(document);
    expect(text.startsWith('{"version":1,')).toBe(true);
    expect(text).not.toContain("shelf");
  });

  it("writes the layout keys after finishedAt, in order, only when set", () => {
    const record = { lonePages: [4], isOnePage: true, isRightToLeft: true, ...book("C:\\A.pdf") } as Book;
    const nine =
      '{"path":"C:\\\\A.pdf","title":"A","addedAt":0,"lastOpenedAt":null,"lastPage":0,' +
      '"pageCount":null,"pageAspect":null,"isCoverSingle":true,"finishedAt":null';
    const written = (fields: Partial<Book>) => serializeLibrary(library([{ ...record, ...fields }]));
    const text = (keys: string) => `{"version":1,"books":[${nine}${keys}}],"lastBookPath":null}`;
    expect(written({})).toBe(text(',"isRightToLeft":true,"isOnePage":true,"lonePages":[4]'));
    expect(written({ isRightToLeft: undefined })).toBe(text(',"isOnePage":true,"lonePages":[4]'));
    // Turned off, each key leaves the record as it was before it was ever set.
    expect(written({ isRightToLeft: undefined, isOnePage: undefined, lonePages: [] })).toBe(text(""));
    expect(written({ isRightToLeft: undefined, isOnePage: undefined, lonePages: undefined })).toBe(serializeLibrary(library([book("C:\\A.pdf")])));
    expect(parseLibrary(written({})).books[0]).toEqual(record);
  });

  it("writes isTrimmed last among the layout keys, only when set, and reads it back", () => {
    const nine =
      '{"path":"C:\\\\A.pdf","title":"A","addedAt":0,"lastOpenedAt":null,"lastPage":0,' +
      '"pageCount":null,"pageAspect":null,"isCoverSingle":true,"finishedAt":null';
    const text = (keys: string) => `{"version":1,"books":[${nine}${keys}}],"lastBookPath":null}`;
    const trimmed = { ...book("C:\\A.pdf"), isTrimmed: true, isOnePage: true } as Book;
    expect(serializeLibrary(library([trimmed]))).toBe(text(',"isOnePage":true,"isTrimmed":true'));
    expect(parseLibrary(serializeLibrary(library([trimmed]))).books[0]).toEqual(trimmed);
    expect(serializeLibrary(library([{ ...trimmed, isTrimmed: undefined, isOnePage: undefined }]))).toBe(text(""));
  });

  it("keeps every key of a record whose field was patched to undefined", () => {
    const broken = { ...book("C:\\A.pdf"), lastPage: undefined } as unknown as Book;
    const text = serializeLibrary(library([broken]));
    expect(text).toContain('"lastPage":null');
    expect(parseLibrary(text).books[0].lastPage).toBe(0);
  });

  it("reads back what it wrote", () => {
    const document = library(
      [
        book("C:\\A.pdf", { addedAt: 1, lastOpenedAt: 2, lastPage: 3, pageCount: 4, pageAspect: 1 / 3, finishedAt: 5 }),
        book("/home/u/책.pdf", { title: "\u2028 줄 \u00e9", isCoverSingle: false }),
        book("\\\\srv\\share\\😀.pdf", { pageAspect: 1e-7, addedAt: 2 ** 53 - 1 }),
        book("/home/u/만화.pdf", { isRightToLeft: true, isOnePage: true, lonePages: [2, 9, 400] }),
      ],
      "",
    );
    expect(parseLibrary(serializeLibrary(document))).toEqual(document);
  });
});

describe("findBook", () => {
  const document = library([book("C:\\Books\\A.pdf"), book("/home/u/A.pdf")]);

  it.each([
    ["C:\\Books\\A.pdf", "C:\\Books\\A.pdf"],
    ["c:/books/a.pdf", "C:\\Books\\A.pdf"],
    ["/home/u/A.pdf", "/home/u/A.pdf"],
    ["/home/u/a.pdf", undefined],
    ["Books\\A.pdf", undefined],
  ])("finds %s as %s", (path, stored) => {
    expect(findBook(document, path)?.path).toBe(stored);
  });
});

describe("newBook", () => {
  it("starts a record with the defaults and the path as given", () => {
    expect(newBook("c:/x/Deep Work OCR.pdf", 1234)).toEqual({
      path: "c:/x/Deep Work OCR.pdf",
      title: "Deep Work",
      addedAt: 1234,
      lastOpenedAt: null,
      lastPage: 0,
      pageCount: null,
      pageAspect: null,
      isCoverSingle: true,
      finishedAt: null,
    });
  });
});

describe("addBooks", () => {
  it("creates one record per path key and returns them in order of first mention", () => {
    const document = emptyLibrary();
    const added = addBooks(document, ["C:\\A.pdf", "c:/a.pdf", "C:\\B.pdf"], 500);
    expect(added.map((b) => b.path)).toEqual(["C:\\A.pdf", "C:\\B.pdf"]);
    expect(document.books).toEqual(added);
    expect(added.every((b) => b.addedAt === 500)).toBe(true);

    const again = addBooks(document, ["C:\\A.pdf"], 900);
    expect(again).toHaveLength(1);
    expect(again[0]).toBe(document.books[0]);
    expect(document.books).toHaveLength(2);
    expect(again[0].addedAt).toBe(500);
  });

  it("returns known and new records once each, leaving known records untouched", () => {
    const known = book("C:\\Known.pdf", { addedAt: 1, lastPage: 4 });
    const snapshot = { ...known };
    const document = library([known]);
    const added = addBooks(document, ["c:/KNOWN.pdf", "D:\\New.pdf", "C:\\Known.pdf", "d:/new.PDF"], 10);
    expect(added.map((b) => b.path)).toEqual(["C:\\Known.pdf", "D:\\New.pdf"]);
    expect(added[0]).toBe(known);
    expect(known).toEqual(snapshot);
    expect(document.books.map((b) => b.path)).toEqual(["C:\\Known.pdf", "D:\\New.pdf"]);
  });

  it("adds nothing for no paths", () => {
    const document = library([book("C:\\A.pdf")]);
    expect(addBooks(document, [], 1)).toEqual([]);
    expect(document.books).toHaveLength(1);
  });
});

describe("sortBooks", () => {
  it("orders by last opened, then newest added, without reordering the document", () => {
    const document = library([
      book("C", { addedAt: 50 }),
      book("B", { lastOpenedAt: 100, addedAt: 10 }),
      book("D", { addedAt: 70 }),
      book("A", { lastOpenedAt: 200, addedAt: 5 }),
    ]);
    expect(sortBooks(document).map((b) => b.path)).toEqual(["A", "B", "D", "C"]);
    expect(document.books.map((b) => b.path)).toEqual(["C", "B", "D", "A"]);
  });

  it("keeps records added in one call in their insertion order", () => {
    const document = emptyLibrary();
    addBooks(document, ["/1.pdf", "/2.pdf", "/3.pdf"], 10);
    addBooks(document, ["/0.pdf"], 5);
    expect(sortBooks(document).map((b) => b.path)).toEqual(["/1.pdf", "/2.pdf", "/3.pdf", "/0.pdf"]);
  });

  it("breaks an opened-time tie by added time, then stored order", () => {
    const document = library([
      book("old", { lastOpenedAt: 10, addedAt: 1 }),
      book("new", { lastOpenedAt: 10, addedAt: 2 }),
      book("twin", { lastOpenedAt: 10, addedAt: 1 }),
    ]);
    expect(sortBooks(document).map((b) => b.path)).toEqual(["new", "old", "twin"]);
  });

  it("gives a new list holding the same records", () => {
    const document = library([book("A"), book("B")]);
    const sorted = sortBooks(document);
    expect(sorted).not.toBe(document.books);
    expect(sorted[0]).toBe(document.books[0]);
  });
});

describe("pickLastBook", () => {
  const opened = (path: string, at: number) => book(path, { lastOpenedAt: at });

  it.each<[string, LibraryDocument, string | undefined]>([
    ["an empty library", emptyLibrary(), undefined],
    ["only unopened records", library([book("C:\\A.pdf"), book("C:\\B.pdf")]), undefined],
    ["only unopened records, lastBookPath unknown", library([book("C:\\A.pdf")], "C:\\Gone.pdf"), undefined],
    [
      "lastBookPath naming a record, in another spelling",
      library([opened("C:\\A.pdf", 9), opened("C:\\B.pdf", 1)], "c:/b.PDF"),
      "C:\\B.pdf",
    ],
    ["lastBookPath naming an unopened record", library([opened("C:\\A.pdf", 9), book("C:\\B.pdf")], "C:\\B.pdf"), "C:\\B.pdf"],
    ["lastBookPath naming no record", library([opened("C:\\A.pdf", 1), opened("C:\\B.pdf", 9)], "C:\\Gone.pdf"), "C:\\B.pdf"],
    ["lastBookPath empty", library([opened("C:\\A.pdf", 5), book("C:\\B.pdf")], ""), "C:\\A.pdf"],
    ["lastBookPath null", library([book("C:\\B.pdf"), opened("C:\\A.pdf", 5)]), "C:\\A.pdf"],
  ])("%s", (_, document, expected) => {
    expect(pickLastBook(document)?.path).toBe(expected);
  });
});

describe("bookStatusLabel", () => {
  it.each<[string, Partial<Book>, boolean, string]>([
    ["an opened one-page book", { lastOpenedAt: 1, pageCount: 1, lastPage: 0 }, false, "1 / 1쪽 · 100%"],
    ["halfway through 200 pages", { lastOpenedAt: 1, pageCount: 200, lastPage: 99 }, false, "100 / 200쪽 · 50%"],
    ["on the first page", { lastOpenedAt: 1, pageCount: 10, lastPage: 0 }, false, "1 / 10쪽 · 0%"],
    ["on the last page", { lastOpenedAt: 1, pageCount: 10, lastPage: 9 }, false, "10 / 10쪽 · 100%"],
    ["a half rounds up", { lastOpenedAt: 1, pageCount: 201, lastPage: 1 }, false, "2 / 201쪽 · 1%"],
    // 23 / 40 and 29 / 200 are exact halves that ratio × 100 computes just below.
    ["a half rounds up in 41 pages", { lastOpenedAt: 1, pageCount: 41, lastPage: 23 }, false, "24 / 41쪽 · 58%"],
    ["a half rounds up in 201 pages", { lastOpenedAt: 1, pageCount: 201, lastPage: 29 }, false, "30 / 201쪽 · 15%"],
    ["just under a half rounds down", { lastOpenedAt: 1, pageCount: 4, lastPage: 1 }, false, "2 / 4쪽 · 33%"],
    ["a page past the end of a shortened file", { lastOpenedAt: 1, pageCount: 5, lastPage: 12 }, false, "5 / 5쪽 · 100%"],
    ["an unopened book with a known count", { pageCount: 320 }, false, "새 책 · 320쪽"],
    ["an unopened book", {}, false, "새 책"],
    ["an opened book without a count", { lastOpenedAt: 1 }, false, "새 책"],
    ["a finished book", { lastOpenedAt: 1, pageCount: 300, lastPage: 2, finishedAt: 9 }, false, "다 읽음"],
    ["a finished book without a count", { finishedAt: 9 }, false, "다 읽음"],
    ["a missing file", { lastOpenedAt: 1, pageCount: 300 }, true, "파일을 찾을 수 없어요"],
    ["a missing finished book", { finishedAt: 9 }, true, "파일을 찾을 수 없어요"],
  ])("%s", (_, fields, missing, label) => {
    expect(bookStatusLabel(book("C:\\A.pdf", fields), missing)).toBe(label);
  });

  it.each<[string, Partial<Book>, string]>([
    ["a protected book never opened", {}, "암호가 있는 PDF"],
    ["a protected book opened with its password", { lastOpenedAt: 1, pageCount: 10, lastPage: 4 }, "5 / 10쪽 · 44%"],
  ])("%s", (_, fields, label) => {
    expect(bookStatusLabel(book("C:\\A.pdf", fields), false, true)).toBe(label);
  });
});

describe("settings", () => {
  const withBook = '{"version":1,"books":[{"path":"/b/a.pdf","title":"a","addedAt":1,"lastOpenedAt":null,"lastPage":0,"pageCount":null,"pageAspect":null,"isCoverSingle":true,"finishedAt":null}],"lastBookPath":null}';

  it("are absent from a library that never set one, which is written back byte for byte", () => {
    for (const text of [EMPTY_TEXT, withBook]) {
      const loaded = parseLibrary(text);
      expect(loaded).not.toHaveProperty("settings");
      expect(serializeLibrary(loaded)).toBe(text);
    }
  });

  it("are written after everything else once set, and read back the same", () => {
    const loaded = parseLibrary(withBook);
    loaded.settings = { outlineOpen: false };
    const text = serializeLibrary(loaded);
    expect(text).toBe(`${withBook.slice(0, -1)},"settings":{"outlineOpen":false}}`);
    expect(parseLibrary(text)).toEqual(loaded);
  });

  it.each([
    ["not a record", '"open"', undefined],
    ["a list", "[true]", undefined],
    ["null", "null", undefined],
    ["a setting of the wrong kind", '{"outlineOpen":"yes"}', undefined],
    ["an unknown setting beside a known one", '{"outlineOpen":true,"theme":"dark"}', { outlineOpen: true }],
    ["night pages on", '{"nightPages":true}', { nightPages: true }],
    ["night pages off beside the outline", '{"outlineOpen":false,"nightPages":false}', { outlineOpen: false, nightPages: false }],
    ["night pages of the wrong kind", '{"nightPages":"dark"}', undefined],
    ["an empty record", "{}", undefined],
  ])("read leniently from %s", (_, settings, expected) => {
    const loaded = parseLibrary(`{"version":1,"books":[],"lastBookPath":null,"settings":${settings}}`);
    expect(loaded.settings).toEqual(expected);
    if (expected === undefined) expect(serializeLibrary(loaded)).toBe(EMPTY_TEXT);
  });
});
