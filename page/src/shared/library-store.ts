// The page's one owner of the library document: answers queries, applies
// changes, tells subscribers at once and writes the whole document back
// after a quiet spell, one write at a time.
import { loadLibrary, saveLibrary } from "./commands";
import {
  addBooks,
  emptyLibrary,
  findBook,
  parseLibrary,
  pathKey,
  pickLastBook,
  serializeLibrary,
  sortBooks,
  type Book,
  type LibraryDocument,
  type LibrarySettings,
} from "./library-document";

export const SAVE_DELAY_MS = 300;

/** Fields a change may set; a record's path is its identity and never changes. */
export type BookPatch = Partial<Omit<Book, "path">>;

export interface RemovedBook {
  book: Book;
  /** Position in stored order, not display order. */
  index: number;
}

export interface LibraryStoreOptions {
  loadLibrary?: () => Promise<string | null>;
  saveLibrary?: (json: string) => Promise<unknown>;
  /** Milliseconds since 1970-01-01 UTC. */
  now?: () => number;
}

type Listener = () => void;

export class LibraryStore {
  #document: LibraryDocument = emptyLibrary();
  #saveTimer: ReturnType<typeof setTimeout> | undefined;
  #saveChain: Promise<void> = Promise.resolve();
  #saveEnabled = true;
  readonly #listeners = new Set<Listener>();
  readonly #loadLibrary: () => Promise<string | null>;
  readonly #saveLibrary: (json: string) => Promise<unknown>;
  readonly #now: () => number;

  constructor(options: LibraryStoreOptions = {}) {
    this.#loadLibrary = options.loadLibrary ?? loadLibrary;
    this.#saveLibrary = options.saveLibrary ?? saveLibrary;
    this.#now = options.now ?? Date.now;
  }

  /** Reads the stored document once; a failed read leaves the library empty and unsaved for good. */
  async load(): Promise<void> {
    let text: unknown;
    try {
      text = await this.#loadLibrary();
      // Anything but text or nothing means we do not know what is stored: never overwrite it.
      if (text !== null && text !== undefined && typeof text !== "string") {
        throw new TypeError("서재 응답이 텍스트가 아닙니다");
      }
    } catch (error) {
      console.error("서재를 읽지 못했습니다", error);
      this.#document = emptyLibrary();
      this.#saveEnabled = false;
      return;
    }
    this.#document = typeof text === "string" && text !== "" ? parseLibrary(text) : emptyLibrary();
  }

  /** A new list in display order on every read. */
  get books(): Book[] {
    return sortBooks(this.#document);
  }

  get isEmpty(): boolean {
    return this.#document.books.length === 0;
  }

  get lastBook(): Book | undefined {
    return pickLastBook(this.#document);
  }

  /** The settings made so far; one not made yet is absent. */
  get settings(): Readonly<LibrarySettings> {
    return { ...this.#document.settings };
  }

  /** Sets the given settings; a change to what is already set is no change. */
  updateSettings(patch: LibrarySettings): void {
    const current = this.#document.settings ?? {};
    const changed = (Object.keys(patch) as (keyof LibrarySettings)[]).some((key) => patch[key] !== current[key]);
    if (!changed) return;
    this.#document.settings = { ...current, ...patch };
    this.#changed();
  }

  find(path: string): Book | undefined {
    return findBook(this.#document, path);
  }

  /** Gives the records of all paths, new and already present. */
  add(paths: readonly string[]): Book[] {
    const before = this.#document.books.length;
    const books = addBooks(this.#document, paths, this.#now());
    if (this.#document.books.length > before) this.#changed();
    return books;
  }

  update(path: string, patch: BookPatch): void {
    this.updateEach([[path, patch]]);
  }

  /** Several books' patches with one change told: subscribers redraw once. */
  updateEach(patches: ReadonlyArray<readonly [string, BookPatch]>): void {
    let changed = false;
    for (const [path, patch] of patches) {
      const book = findBook(this.#document, path);
      if (book === undefined) continue;
      Object.assign(book, patch);
      changed = true;
    }
    if (changed) this.#changed();
  }

  markOpened(path: string): void {
    this.#document.lastBookPath = path;
    this.update(path, { lastOpenedAt: this.#now() });
  }

  remove(path: string): RemovedBook | null {
    const key = pathKey(path);
    const { books } = this.#document;
    const index = books.findIndex((book) => pathKey(book.path) === key);
    if (index < 0) return null;
    const [book] = books.splice(index, 1);
    const last = this.#document.lastBookPath;
    if (typeof last === "string" && last !== "" && pathKey(last) === key) this.#document.lastBookPath = null;
    this.#changed();
    return { book, index };
  }

  /** Puts a removed record back where it was, unless its path was added again meanwhile. */
  restore(book: Book, index: number): void {
    if (findBook(this.#document, book.path) !== undefined) return;
    const { books } = this.#document;
    books.splice(Math.min(Math.max(0, index), books.length), 0, book);
    this.#changed();
  }

  /** Returns the function that unsubscribes again. */
  subscribe(callback: Listener): () => void {
    this.#listeners.add(callback);
    return () => {
      this.#listeners.delete(callback);
    };
  }

  /** Forces out a pending write and waits for every write started so far; never fails. */
  async flush(): Promise<void> {
    if (this.#saveTimer !== undefined) {
      clearTimeout(this.#saveTimer);
      this.#saveTimer = undefined;
      this.#save();
    }
    await this.#saveChain;
  }

  #changed(): void {
    // Scheduled before the listeners run, so a failing listener cannot cost the write.
    if (this.#saveTimer !== undefined) clearTimeout(this.#saveTimer);
    this.#saveTimer = setTimeout(() => {
      this.#saveTimer = undefined;
      this.#save();
    }, SAVE_DELAY_MS);
    for (const listener of [...this.#listeners]) listener();
  }

  #save(): void {
    if (!this.#saveEnabled) return;
    // Taken now, so every write carries the state of its own moment.
    const json = serializeLibrary(this.#document);
    this.#saveChain = this.#saveChain
      .then(() => this.#saveLibrary(json))
      .then(
        () => undefined,
        (error: unknown) => {
          console.error("서재를 저장하지 못했습니다", error);
        },
      );
  }
}
