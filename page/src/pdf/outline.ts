// A book's outline as a plain tree of titles and the pages they lead to. The
// outline comes from the file, so nothing about it is trusted: the walk is
// bounded in entries and depth and never revisits an entry, every destination
// is resolved on its own (a failure leaves only that entry without a page),
// and the whole resolution gives up waiting after a deadline.

export interface OutlineEntry {
  /** Control characters made spaces, trimmed and cut to a readable length; may be empty. */
  title: string;
  /** 0-based page its destination resolves to; null when it resolves to nothing in this book. */
  page: number | null;
  children: OutlineEntry[];
}

/** What the resolution asks of an open PDF: these methods of PDF.js's document proxy. */
export interface OutlineSource {
  numPages: number;
  getOutline(): Promise<unknown>;
  getDestination(id: string): Promise<unknown>;
  getPageIndex(ref: { num: number; gen: number }): Promise<number>;
}

export const OUTLINE_LIMITS = {
  /** More than any real book has; the rest of a larger outline is left out. */
  entries: 20_000,
  depth: 64,
  titleLength: 500,
  /** After this, destinations still unresolved count as none. */
  deadlineMs: 10_000,
};

export type OutlineLimits = typeof OUTLINE_LIMITS;

// C0 and C1 controls, and the line and paragraph separators.
const CONTROLS = /[\u0000-\u001f\u007f-\u009f\u2028\u2029]+/g;

export function cleanTitle(value: unknown, maxLength = OUTLINE_LIMITS.titleLength): string {
  if (typeof value !== "string") return "";
  const text = value.replace(CONTROLS, " ").replace(/\s+/g, " ").trim();
  // Counted in code points, so a surrogate pair is never cut in half.
  const chars = Array.from(text);
  return chars.length <= maxLength ? text : `${chars.slice(0, maxLength).join("").trimEnd()}…`;
}

function isRecord(value: unknown): value is Record<string, unknown> {
  return typeof value === "object" && value !== null;
}

function isRef(value: unknown): value is { num: number; gen: number } {
  return isRecord(value) && Number.isInteger(value.num) && Number.isInteger(value.gen);
}

interface Pending {
  entry: OutlineEntry;
  dest: unknown;
}

/** The outline's items, preorder, as entries still to resolve; bounded and cycle-free. */
function walk(items: unknown, limits: OutlineLimits): { roots: OutlineEntry[]; pending: Pending[] } {
  const roots: OutlineEntry[] = [];
  const pending: Pending[] = [];
  const seen = new Set<unknown>();
  const stack: { items: unknown[]; at: number; into: OutlineEntry[] }[] = [];
  if (Array.isArray(items)) stack.push({ items, at: 0, into: roots });
  while (stack.length > 0 && pending.length < limits.entries) {
    const level = stack[stack.length - 1];
    if (level.at >= level.items.length) {
      stack.pop();
      continue;
    }
    const item = level.items[level.at++];
    if (!isRecord(item) || seen.has(item)) continue;
    seen.add(item);
    const entry: OutlineEntry = { title: cleanTitle(item.title, limits.titleLength), page: null, children: [] };
    level.into.push(entry);
    pending.push({ entry, dest: item.dest });
    if (Array.isArray(item.items) && item.items.length > 0 && stack.length < limits.depth) {
      stack.push({ items: item.items, at: 0, into: entry.children });
    }
  }
  return { roots, pending };
}

/** Resolves destinations with each name and page reference asked for once. */
class Destinations {
  readonly #source: OutlineSource;
  readonly #named = new Map<string, Promise<unknown>>();
  readonly #refs = new Map<string, Promise<number | null>>();
  readonly #expired: Promise<null>;

  constructor(source: OutlineSource, expired: Promise<null>) {
    this.#source = source;
    this.#expired = expired;
  }

  async page(dest: unknown): Promise<number | null> {
    const explicit = typeof dest === "string" ? await this.#lookUp(dest) : dest;
    if (!Array.isArray(explicit) || explicit.length === 0) return null;
    const target: unknown = explicit[0];
    let index: number | null = null;
    if (isRef(target)) index = await this.#pageOf(target);
    // Some files name the page by its 0-based number instead of a reference.
    else if (Number.isInteger(target)) index = target as number;
    return index !== null && index >= 0 && index < this.#source.numPages ? index : null;
  }

  #lookUp(name: string): Promise<unknown> {
    let found = this.#named.get(name);
    if (!found) {
      found = this.#settle(() => this.#source.getDestination(name));
      this.#named.set(name, found);
    }
    return found;
  }

  #pageOf(ref: { num: number; gen: number }): Promise<number | null> {
    const key = `${ref.num} ${ref.gen}`;
    let found = this.#refs.get(key);
    if (!found) {
      found = this.#settle(() => this.#source.getPageIndex({ num: ref.num, gen: ref.gen })).then((index) =>
        Number.isInteger(index) ? (index as number) : null,
      );
      this.#refs.set(key, found);
    }
    return found;
  }

  /** Never rejects and never outlasts the deadline. */
  #settle<T>(ask: () => Promise<T>): Promise<T | null> {
    const guarded = Promise.resolve()
      .then(ask)
      .catch(() => null);
    return Promise.race([guarded, this.#expired]);
  }
}

/**
 * The document's outline, destinations resolved to pages; an empty list for a
 * book without one or with one that cannot be read. Never rejects.
 */
export async function resolveOutline(source: OutlineSource, limits: OutlineLimits = OUTLINE_LIMITS): Promise<OutlineEntry[]> {
  let timer: ReturnType<typeof setTimeout> | undefined;
  const expired = new Promise<null>((resolve) => {
    timer = setTimeout(() => resolve(null), limits.deadlineMs);
  });
  try {
    const destinations = new Destinations(source, expired);
    const items = await Promise.race([Promise.resolve().then(() => source.getOutline()), expired]);
    const { roots, pending } = walk(items, limits);
    await Promise.all(
      pending.map(async ({ entry, dest }) => {
        entry.page = await destinations.page(dest).catch(() => null);
      }),
    );
    return roots;
  } catch {
    return [];
  } finally {
    clearTimeout(timer);
  }
}
