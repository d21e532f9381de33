// The persisted library: one JSON document of book records, and the pure
// rules that read, write, extend, order and describe it.
import { progressRatio } from "./progress";
import { pathKey, titleFromPath } from "./book-paths";

export { pathKey, titleFromPath, titleSuffixes } from "./book-paths";

export interface Book {
  path: string;
  title: string;
  addedAt: number;
  lastOpenedAt: number | null;
  lastPage: number;
  pageCount: number | null;
  pageAspect: number | null;
  isCoverSingle: boolean;
  finishedAt: number | null;
  /** Layout choices beyond the cover, each present only when set. */
  isRightToLeft?: true;
  isOnePage?: true;
  /** 1-based numbers of pages that stand alone, sorted and distinct, each above 1; never empty. */
  lonePages?: number[];
  /** Pages drawn without their scanned margins; present only when set. */
  isTrimmed?: true;
}

/** More lone pages than any book needs are dropped on reading, so a damaged record cannot stall the reader. */
export const MAX_LONE_PAGES = 10_000;

/** Choices that hold for every book; each is stored only once it has been made. */
export interface LibrarySettings {
  /** The reader's table of contents panel is open. */
  outlineOpen?: boolean;
  /** Pages drawn with dark paper and light ink, whatever the system's colours. */
  nightPages?: boolean;
}

export interface LibraryDocument {
  version: number;
  books: Book[];
  lastBookPath: string | null;
  /** Absent until a setting is made, so a library without settings is stored as before. */
  settings?: LibrarySettings;
}

export function emptyLibrary(): LibraryDocument {
  return { version: 1, books: [], lastBookPath: null };
}

function isRecord(value: unknown): value is Record<string, unknown> {
  return typeof value === "object" && value !== null && !Array.isArray(value);
}

// A stored -0 reads as 0: it is written as 0, and a reload must give the same record.
function finiteOrNull(value: unknown): number | null {
  return typeof value === "number" && Number.isFinite(value) ? value + 0 : null;
}

/** Whole page numbers above 1, sorted and distinct, at most MAX_LONE_PAGES; undefined when none are left. */
export function normalizeLonePages(value: unknown): number[] | undefined {
  if (!Array.isArray(value)) return undefined;
  const pages = value.filter((page): page is number => Number.isSafeInteger(page) && page > 1);
  pages.sort((a, b) => a - b);
  const kept: number[] = [];
  for (const page of pages) {
    if (kept.length === MAX_LONE_PAGES) break;
    if (page !== kept[kept.length - 1]) kept.push(page);
  }
  return kept.length > 0 ? kept : undefined;
}

/** A stored record made whole, or undefined when it has no usable path. */
export function normalizeBook(value: unknown): Book | undefined {
  if (!isRecord(value)) return undefined;
  const { path, title, lastPage, isCoverSingle } = value;
  if (typeof path !== "string" || path === "") return undefined;
  const page = finiteOrNull(lastPage);
  return {
    path,
    title: typeof title === "string" && title !== "" ? title : titleFromPath(path),
    addedAt: finiteOrNull(value.addedAt) ?? 0,
    lastOpenedAt: finiteOrNull(value.lastOpenedAt),
    lastPage: page !== null && page >= 0 ? Math.floor(page) : 0,
    pageCount: finiteOrNull(value.pageCount),
    pageAspect: finiteOrNull(value.pageAspect),
    isCoverSingle: typeof isCoverSingle === "boolean" ? isCoverSingle : true,
    finishedAt: finiteOrNull(value.finishedAt),
    ...layoutKeys(value.isRightToLeft, value.isOnePage, normalizeLonePages(value.lonePages), value.isTrimmed),
  };
}

// The optional keys, present only when set, so a record without them stays as it was.
function layoutKeys(isRightToLeft: unknown, isOnePage: unknown, lonePages: number[] | undefined, isTrimmed: unknown): Partial<Book> {
  const keys: Partial<Book> = {};
  if (isRightToLeft === true) keys.isRightToLeft = true;
  if (isOnePage === true) keys.isOnePage = true;
  if (lonePages !== undefined && lonePages.length > 0) keys.lonePages = lonePages;
  if (isTrimmed === true) keys.isTrimmed = true;
  return keys;
}

/** The settings that read as what they should be; anything else is left out. */
export function normalizeSettings(value: unknown): LibrarySettings {
  if (!isRecord(value)) return {};
  const settings: LibrarySettings = {};
  if (typeof value.outlineOpen === "boolean") settings.outlineOpen = value.outlineOpen;
  if (typeof value.nightPages === "boolean") settings.nightPages = value.nightPages;
  return settings;
}

/** Never fails: anything that is not a library document reads as the empty one. */
export function parseLibrary(text: string): LibraryDocument {
  let value: unknown;
  try {
    value = JSON.parse(text);
  } catch {
    return emptyLibrary();
  }
  if (!isRecord(value) || !Array.isArray(value.books)) return emptyLibrary();
  const document = emptyLibrary();
  const keys = new Set<string>();
  for (const item of value.books) {
    const book = normalizeBook(item);
    if (book === undefined) continue;
    const key = pathKey(book.path);
    if (keys.has(key)) continue;
    keys.add(key);
    document.books.push(book);
  }
  document.lastBookPath = typeof value.lastBookPath === "string" ? value.lastBookPath : null;
  const settings = normalizeSettings(value.settings);
  if (Object.keys(settings).length > 0) document.settings = settings;
  return document;
}

// Written key by key so the order on disk never depends on how a record was built.
function storedBook(book: Book): { [K in keyof Book]: unknown } {
  return {
    path: book.path,
    title: book.title ?? null,
    addedAt: book.addedAt ?? null,
    lastOpenedAt: book.lastOpenedAt ?? null,
    lastPage: book.lastPage ?? null,
    pageCount: book.pageCount ?? null,
    pageAspect: book.pageAspect ?? null,
    isCoverSingle: book.isCoverSingle ?? null,
    finishedAt: book.finishedAt ?? null,
    ...layoutKeys(book.isRightToLeft, book.isOnePage, book.lonePages, book.isTrimmed),
  };
}

/** Compact JSON, keys in record order, non-ASCII as itself, shortest round-trip numbers. */
export function serializeLibrary(document: LibraryDocument): string {
  const settings = normalizeSettings(document.settings);
  return JSON.stringify({
    version: 1,
    books: document.books.map(storedBook),
    lastBookPath: document.lastBookPath ?? null,
    // Only once something is set: a library without settings stays byte for byte as it was.
    ...(Object.keys(settings).length > 0 ? { settings } : {}),
  });
}

export function findBook(document: LibraryDocument, path: string): Book | undefined {
  const key = pathKey(path);
  return document.books.find((book) => pathKey(book.path) === key);
}

export function newBook(path: string, time: number): Book {
  return {
    path,
    title: titleFromPath(path),
    addedAt: time,
    lastOpenedAt: null,
    lastPage: 0,
    pageCount: null,
    pageAspect: null,
    isCoverSingle: true,
    finishedAt: null,
  };
}

/**
 * Appends a record for every path not yet known; gives the records of all
 * paths, new and present, each once in the order of first mention.
 */
export function addBooks(document: LibraryDocument, paths: readonly string[], time: number): Book[] {
  // Keyed once up front: a folder of thousands of PDFs otherwise rescans the whole list per path.
  const byKey = new Map<string, Book>();
  for (const book of document.books) {
    const key = pathKey(book.path);
    if (!byKey.has(key)) byKey.set(key, book);
  }
  const result = new Set<Book>();
  for (const path of paths) {
    const key = pathKey(path);
    let book = byKey.get(key);
    if (book === undefined) {
      book = newBook(path, time);
      document.books.push(book);
      byKey.set(key, book);
    }
    result.add(book);
  }
  return [...result];
}

const NEVER_OPENED = -1;

/** Most recently opened first, then newest added; ties keep their stored order. */
export function sortBooks(document: LibraryDocument): Book[] {
  const opened = (book: Book) => book.lastOpenedAt ?? NEVER_OPENED;
  return [...document.books].sort((a, b) => {
    if (opened(a) !== opened(b)) return opened(a) > opened(b) ? -1 : 1;
    if (a.addedAt !== b.addedAt) return a.addedAt > b.addedAt ? -1 : 1;
    return 0;
  });
}

export function pickLastBook(document: LibraryDocument): Book | undefined {
  const { lastBookPath } = document;
  if (typeof lastBookPath === "string" && lastBookPath !== "") {
    const book = findBook(document, lastBookPath);
    if (book !== undefined) return book;
  }
  const latest = sortBooks(document)[0];
  return latest !== undefined && latest.lastOpenedAt !== null ? latest : undefined;
}

export function bookStatusLabel(book: Book, missing: boolean, locked = false): string {
  if (missing) return "파일을 찾을 수 없어요";
  if (locked && book.pageCount === null) return "암호가 있는 PDF";
  if (book.finishedAt !== null) return "다 읽음";
  if (book.pageCount === null) return "새 책";
  if (book.lastOpenedAt === null) return `새 책 · ${book.pageCount}쪽`;
  const shown = Math.min(book.lastPage + 1, book.pageCount);
  return `${shown} / ${book.pageCount}쪽 · ${progressPercent(book.pageCount, book.lastPage)}%`;
}

function progressPercent(pageCount: number, page: number): number {
  // Scaled before dividing: 23 / 40 × 100 lands just below 57.5 and would round
  // down, while 2300 / 40 is exactly 57.5. Math.round then sends halves up.
  const percent = pageCount > 1 ? (page * 100) / (pageCount - 1) : progressRatio(pageCount, page) * 100;
  return Math.round(Math.min(100, Math.max(0, percent)));
}
