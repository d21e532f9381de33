import fc from "fast-check";
import { describe, expect, it } from "vitest";
import { normalizeBook, parseLibrary, pathKey, serializeLibrary, type Book, type LibraryDocument } from "./library-document";

const BOOK_KEYS = ["path", "title", "addedAt", "lastOpenedAt", "lastPage", "pageCount", "pageAspect", "isCoverSingle", "finishedAt"];
const LAYOUT_KEYS = ["isRightToLeft", "isOnePage", "lonePages"];

// JSON.stringify cannot write number tokens a double cannot hold; such tokens
// ride through as marked strings and are unquoted afterwards.
const RAW = "\u0000raw:";
const RAW_TOKEN = /"\\u0000raw:([^"]*)"/g;
const rawNumber = fc.constantFrom("1e400", "-1e400", "-0", "0.0", "1E2", "4.9e-324", "123456789012345678901234567890").map((token) => RAW + token);

function storedText(value: unknown): string {
  return JSON.stringify(value).replace(RAW_TOKEN, "$1");
}

// Paths from a small alphabet, so different spellings of one Windows path meet often.
const pathArb = fc
  .tuple(
    fc.constantFrom("C:\\", "c:/", "D:", "\\\\Srv\\", "\\\\srv/", "/home/u/", "books\\", ""),
    fc.string({ unit: fc.constantFrom("a", "A", "/", "\\", "_", " ", "ß", "Σ", "İ", "책", ".pdf", " OCR", "\ud800"), maxLength: 6 }),
  )
  .map(([root, rest]) => root + rest);

const numberish = fc.oneof(
  fc.double(),
  fc.integer({ min: -5, max: 400 }),
  rawNumber,
  fc.constantFrom(0, -0, 3.7, -2, 1e308, Number.MAX_SAFE_INTEGER + 2),
);

const fieldValue = fc.oneof(
  { weight: 4, arbitrary: numberish },
  { weight: 1, arbitrary: fc.boolean() },
  { weight: 1, arbitrary: fc.string() },
  { weight: 1, arbitrary: fc.constant(null) },
  { weight: 1, arbitrary: fc.jsonValue({ maxDepth: 2 }) },
);

const storedBook = fc.record(
  {
    path: fc.oneof({ weight: 6, arbitrary: pathArb }, { weight: 1, arbitrary: fc.jsonValue({ maxDepth: 1 }) }),
    title: fc.oneof(fc.string(), fc.constantFrom("", "   "), fieldValue),
    addedAt: fieldValue,
    lastOpenedAt: fieldValue,
    lastPage: fieldValue,
    pageCount: fieldValue,
    pageAspect: fieldValue,
    isCoverSingle: fc.oneof(fc.boolean(), fc.constantFrom("false", 0, 1), fieldValue),
    finishedAt: fieldValue,
    isRightToLeft: fc.oneof(fc.boolean(), fieldValue),
    isOnePage: fc.oneof(fc.boolean(), fieldValue),
    lonePages: fc.oneof(
      { weight: 2, arbitrary: fc.array(fc.oneof(fc.integer({ min: -3, max: 40 }), numberish, fieldValue), { maxLength: 12 }) },
      { weight: 1, arbitrary: fieldValue },
    ),
    extra: fc.jsonValue({ maxDepth: 1 }),
    __proto__: fc.jsonValue({ maxDepth: 1 }),
  },
  { requiredKeys: [] },
);

const storedDocument = fc.record(
  {
    version: fieldValue,
    books: fc.oneof(
      { weight: 8, arbitrary: fc.array(fc.oneof({ weight: 5, arbitrary: storedBook }, { weight: 1, arbitrary: fc.jsonValue({ maxDepth: 1 }) }), { maxLength: 12 }) },
      { weight: 1, arbitrary: fc.jsonValue({ maxDepth: 2 }) },
    ),
    lastBookPath: fc.oneof(pathArb, fieldValue),
    extra: fc.jsonValue({ maxDepth: 2 }),
  },
  { requiredKeys: [] },
);

// Any text at all: library documents, cut-off ones, other JSON, and plain strings.
const anyStoredText = fc.oneof(
  { weight: 6, arbitrary: storedDocument.map(storedText) },
  {
    weight: 2,
    arbitrary: storedDocument.map(storedText).chain((text) => fc.nat({ max: text.length }).map((end) => text.slice(0, end))),
  },
  { weight: 2, arbitrary: fc.json() },
  { weight: 1, arbitrary: fc.string({ unit: "binary" }) },
);

const isFiniteNumber = (value: unknown) => typeof value === "number" && Number.isFinite(value);
const isFiniteOrNull = (value: unknown) => value === null || isFiniteNumber(value);

function expectWellFormedBook(book: Book) {
  // The nine keys always, then only the layout keys that are set, in their order.
  expect(Object.keys(book)).toEqual([...BOOK_KEYS, ...LAYOUT_KEYS.filter((key) => key in book)]);
  for (const key of ["isRightToLeft", "isOnePage"] as const) if (key in book) expect(book[key]).toBe(true);
  if (book.lonePages !== undefined) {
    expect(book.lonePages.length).toBeGreaterThan(0);
    expect(book.lonePages.every((page, i) => Number.isSafeInteger(page) && page > 1 && (i === 0 || page > book.lonePages![i - 1]))).toBe(true);
  }
  expect(typeof book.path === "string" && book.path !== "").toBe(true);
  expect(typeof book.title).toBe("string");
  expect(isFiniteNumber(book.addedAt)).toBe(true);
  expect(Number.isInteger(book.lastPage) && book.lastPage >= 0).toBe(true);
  for (const field of [book.lastOpenedAt, book.pageCount, book.pageAspect, book.finishedAt]) {
    expect(isFiniteOrNull(field)).toBe(true);
  }
  expect(typeof book.isCoverSingle).toBe("boolean");
}

function expectWellFormedDocument(document: LibraryDocument) {
  expect(Object.keys(document)).toEqual(["version", "books", "lastBookPath"]);
  expect(document.version).toBe(1);
  expect(document.lastBookPath === null || typeof document.lastBookPath === "string").toBe(true);
  document.books.forEach(expectWellFormedBook);
  const keys = document.books.map((book) => pathKey(book.path));
  expect(new Set(keys).size).toBe(keys.length);
}

describe("parseLibrary on any stored text", () => {
  it("never throws and always gives a well-formed document with one record per path key", () => {
    fc.assert(
      fc.property(anyStoredText, (text) => {
        expectWellFormedDocument(parseLibrary(text));
      }),
      { numRuns: 500 },
    );
  });

  it("reads back exactly what it writes after one load", () => {
    fc.assert(
      fc.property(anyStoredText, (text) => {
        const loaded = parseLibrary(text);
        const saved = serializeLibrary(loaded);
        const reloaded = parseLibrary(saved);
        expect(reloaded).toEqual(loaded);
        expect(serializeLibrary(reloaded)).toBe(saved);
      }),
      { numRuns: 500 },
    );
  });

  it("keeps the first record of each path key, in stored order", () => {
    fc.assert(
      fc.property(fc.array(pathArb, { maxLength: 12 }), (paths) => {
        const books = paths.map((path, index) => ({ path, addedAt: index }));
        const seen = new Set<string>();
        const expected = books.filter(({ path }) => {
          if (path === "" || seen.has(pathKey(path))) return false;
          seen.add(pathKey(path));
          return true;
        });
        const parsed = parseLibrary(JSON.stringify({ books }));
        expect(parsed.books.map(({ path, addedAt }) => ({ path, addedAt }))).toEqual(expected);
      }),
    );
  });
});

describe("normalizeBook on any JSON value", () => {
  const anyRecord = fc.oneof(storedBook.map((book) => JSON.parse(storedText(book)) as unknown), fc.jsonValue());

  it("never throws, and what it keeps is well formed and settled", () => {
    fc.assert(
      fc.property(anyRecord, (value) => {
        const book = normalizeBook(value);
        if (book === undefined) return;
        expectWellFormedBook(book);
        expect(normalizeBook(book)).toEqual(book);
        expect(normalizeBook(JSON.parse(JSON.stringify(book)))).toEqual(book);
      }),
      { numRuns: 500 },
    );
  });
});
