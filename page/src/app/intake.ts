// Where books come in and how one is opened: the one intake rule for paths
// from any source, the open flow with its missing-file check, and the way
// back to the library.
import type { FileFacts } from "../shared/commands";
import type { Book } from "../shared/library-document";

export const INTAKE_TEXTS = {
  nothingFound: "PDF를 찾지 못했어요",
  added: (count: number) => `${count}권을 서재에 넣었어요`,
  alreadyThere: "이미 서재에 있는 책이에요",
  missingFile: "파일을 찾을 수 없어요. 옮겼다면 서재에 다시 넣어 주세요.",
};

/** A path counts as a PDF exactly when it ends with ".pdf" in any case; anything else is a folder. */
export function isPdfPath(path: string): boolean {
  return path.toLowerCase().endsWith(".pdf");
}

/** The screen that shows the library. */
export interface LibraryScreen {
  show(): void;
  hide(): void;
  render(): void;
}

export interface ReaderScreen {
  readonly isActive: boolean;
  /** `beforeShow` runs right before the reader screen shows; `facts` are the file's, just read. */
  open(path: string, beforeShow?: () => void, facts?: FileFacts): Promise<void>;
  close(): void;
}

export interface IntakeParts {
  store: { readonly books: readonly Book[]; add(paths: readonly string[]): Book[] };
  documents: { forget(path: string): void };
  /** The cover pictures; nothing to forget while there are none. */
  covers?: { forget(path: string): void };
  toast: { show(text: string): void };
  library: () => LibraryScreen;
  reader: () => ReaderScreen;
  fileInfo: (path: string) => Promise<FileFacts>;
  listPdfs: (directory: string) => Promise<string[]>;
  takePendingFiles: () => Promise<string[]>;
  /** Shows that folders are being scanned; returns the function that ends it. */
  busy?: { begin(): () => void };
}

export class BookIntake {
  readonly #parts: IntakeParts;

  constructor(parts: IntakeParts) {
    this.#parts = parts;
  }

  async openFromLibrary(path: string): Promise<void> {
    const parts = this.#parts;
    let facts: FileFacts;
    try {
      facts = await parts.fileInfo(path);
    } catch {
      parts.covers?.forget(path);
      parts.documents.forget(path);
      parts.library().render();
      parts.toast.show(INTAKE_TEXTS.missingFile);
      return;
    }
    // The library stays until the reader has its first frame: for a book read
    // before, the kept picture of its spread. The facts go along, so that the
    // picture's key costs no second call.
    await parts.reader().open(path, () => parts.library().hide(), facts);
  }

  backToLibrary(): void {
    this.#parts.reader().close();
    this.#parts.library().show();
  }

  async intakePaths(paths: readonly string[], openAtOnce = false): Promise<void> {
    const parts = this.#parts;
    const pdfs = await this.#collectPdfs(paths);
    if (pdfs.length === 0) {
      parts.toast.show(INTAKE_TEXTS.nothingFound);
      return;
    }
    const before = parts.store.books.length;
    const records = parts.store.add(pdfs);
    for (const record of records) parts.covers?.forget(record.path);
    if (openAtOnce || records.length === 1) {
      await this.openFromLibrary(records[0].path);
      return;
    }
    const added = parts.store.books.length - before;
    parts.toast.show(added > 0 ? INTAKE_TEXTS.added(added) : INTAKE_TEXTS.alreadyThere);
    if (parts.reader().isActive) this.backToLibrary();
  }

  async #collectPdfs(paths: readonly string[]): Promise<string[]> {
    const parts = this.#parts;
    const pdfs: string[] = [];
    let endBusy: (() => void) | undefined;
    try {
      for (const path of paths) {
        if (isPdfPath(path)) {
          pdfs.push(path);
          continue;
        }
        endBusy ??= parts.busy?.begin();
        try {
          // Pushed one by one: spreading thousands of paths as arguments can overflow the stack.
          for (const found of await parts.listPdfs(path)) pdfs.push(found);
        } catch {
          // A folder that cannot be read adds nothing.
        }
      }
    } finally {
      endBusy?.();
    }
    return pdfs;
  }

  /** Paths handed over at launch or by a second launch: the first opens at once. */
  async drainPendingFiles(): Promise<void> {
    const paths = await this.#parts.takePendingFiles();
    if (paths.length > 0) await this.intakePaths(paths, true);
  }
}
