import { describe, expect, it, vi } from "vitest";
import type { Book } from "../shared/library-document";
import { BookIntake, INTAKE_TEXTS, isPdfPath, type IntakeParts } from "./intake";
import { LibraryStore } from "../shared/library-store";

function setUp({
  files = new Set<string>(),
  folders = {} as Record<string, string[]>,
  pending = [] as string[][],
  parts = {} as Partial<IntakeParts>,
} = {}) {
  const store = new LibraryStore({ saveLibrary: async () => null, now: () => 1000 });
  const events: string[] = [];
  const reader = {
    isActive: false,
    open: vi.fn(async (path: string, beforeShow?: () => void) => {
      beforeShow?.();
      reader.isActive = true;
      events.push(`open ${path}`);
    }),
    close: vi.fn(() => {
      reader.isActive = false;
      events.push("close");
    }),
  };
  const library = {
    show: vi.fn(() => events.push("show")),
    hide: vi.fn(() => events.push("hide")),
    render: vi.fn(() => events.push("render")),
  };
  const toast = { show: vi.fn((text: string) => events.push(`toast ${text}`)) };
  const documents = { forget: vi.fn() };
  const covers = { forget: vi.fn() };
  const intake = new BookIntake({
    store,
    documents,
    covers,
    toast,
    library: () => library,
    reader: () => reader,
    fileInfo: async (path) => {
      if (!files.has(path)) throw "No such file or directory (os error 2)";
      return { size: 1, modifiedMs: 1 };
    },
    listPdfs: async (directory) => {
      if (!(directory in folders)) throw "폴더가 아닙니다: " + directory;
      return folders[directory];
    },
    takePendingFiles: async () => pending.shift() ?? [],
    ...parts,
  });
  return { store, intake, events, reader, library, toast, documents, covers };
}

const paths = (books: readonly Book[]) => books.map((book) => book.path);

describe("isPdfPath", () => {
  it.each([
    ["/a/b.pdf", true],
    ["/a/B.PDF", true],
    ["/a/folder.pdf", true],
    ["/a/b.pdf.txt", false],
    ["/a/pdf", false],
    ["/a/b.pdfx", false],
  ])("%s → %s", (path, expected) => {
    expect(isPdfPath(path)).toBe(expected);
  });
});

describe("intakePaths", () => {
  it("opens the first of several at once when asked to, adds all, and shows no toast", async () => {
    const t = setUp({ files: new Set(["/b/1.pdf", "/b/2.pdf"]) });
    await t.intake.intakePaths(["/b/1.pdf", "/b/2.pdf", "/b/3.pdf"], true);
    expect(paths(t.store.books).sort()).toEqual(["/b/1.pdf", "/b/2.pdf", "/b/3.pdf"]);
    expect(t.events).toEqual(["hide", "open /b/1.pdf"]);
    expect(t.covers.forget.mock.calls.map(([p]) => p)).toEqual(["/b/1.pdf", "/b/2.pdf", "/b/3.pdf"]);
  });

  it("opens a single PDF, new or already in the library", async () => {
    const t = setUp({ files: new Set(["/b/1.pdf"]) });
    await t.intake.intakePaths(["/b/1.pdf"]);
    await t.intake.intakePaths(["/b/1.pdf"]);
    expect(t.events).toEqual(["hide", "open /b/1.pdf", "hide", "open /b/1.pdf"]);
    expect(t.store.books).toHaveLength(1);
  });

  it("counts the books added, or says they were all there, and goes back to the library from the reader", async () => {
    const t = setUp();
    t.store.add(["/b/1.pdf"]);
    t.reader.isActive = true;
    await t.intake.intakePaths(["/b/1.pdf", "/b/2.pdf", "/b/3.pdf"]);
    expect(t.events).toEqual([`toast ${INTAKE_TEXTS.added(2)}`, "close", "show"]);
    t.events.length = 0;
    await t.intake.intakePaths(["/b/2.pdf", "/B/../b/3.pdf", "/b/3.pdf"]);
    expect(t.events[0]).toBe(`toast ${INTAKE_TEXTS.added(1)}`);
    t.events.length = 0;
    await t.intake.intakePaths(["/b/1.pdf", "/b/2.pdf"]);
    expect(t.events).toEqual([`toast ${INTAKE_TEXTS.alreadyThere}`]);
    expect(INTAKE_TEXTS.added(2)).toBe("2권을 서재에 넣었어요");
  });

  it("scans folders one after another, skips one that fails, and finds nothing in text files", async () => {
    const t = setUp({ folders: { "/lib": ["/lib/a.pdf", "/lib/x/b.pdf"], "/empty": [] } });
    await t.intake.intakePaths(["/notes.txt", "/empty", "/gone"]);
    expect(t.events).toEqual([`toast ${INTAKE_TEXTS.nothingFound}`]);
    t.events.length = 0;
    await t.intake.intakePaths(["/gone", "/lib", "/c.pdf"]);
    expect(paths(t.store.books).sort()).toEqual(["/c.pdf", "/lib/a.pdf", "/lib/x/b.pdf"]);
    expect(t.events).toEqual([`toast ${INTAKE_TEXTS.added(3)}`]);
  });
});

describe("intakes that overlap", () => {
  it("a drop while a folder is scanned: each intake reports its own books, and none is added twice", async () => {
    let finishScan!: (paths: string[]) => void;
    const scans: string[] = [];
    const ends: string[] = [];
    const t = setUp({
      parts: {
        library: () => ({ show() {}, hide() {}, render() {} }),
        fileInfo: async () => ({ size: 1, modifiedMs: 1 }),
        listPdfs: (directory: string) => {
          scans.push(directory);
          return new Promise<string[]>((resolve) => {
            finishScan = resolve;
          });
        },
        takePendingFiles: async () => [],
        busy: { begin: () => () => ends.push("end") },
      },
    });
    const intake = t.intake;
    const folder = intake.intakePaths(["/shelf"]);
    await intake.intakePaths(["/shelf/a.pdf", "/elsewhere/c.pdf"]);
    expect(t.events).toEqual([`toast ${INTAKE_TEXTS.added(2)}`]);
    expect(ends).toEqual([]);
    finishScan(["/shelf/a.pdf", "/shelf/b.pdf"]);
    await folder;
    expect(ends).toEqual(["end"]);
    expect(t.events).toEqual([`toast ${INTAKE_TEXTS.added(2)}`, `toast ${INTAKE_TEXTS.added(1)}`]);
    expect(paths(t.store.books).sort()).toEqual(["/elsewhere/c.pdf", "/shelf/a.pdf", "/shelf/b.pdf"]);
    expect(scans).toEqual(["/shelf"]);
  });

  it("shows the busy state once for all folders of an intake, ends it when a scan fails, never for plain PDFs", async () => {
    const log: string[] = [];
    const t = setUp({
      parts: {
        library: () => ({ show() {}, hide() {}, render() {} }),
        fileInfo: async () => ({ size: 1, modifiedMs: 1 }),
        listPdfs: async (directory) => {
          log.push(`scan ${directory}`);
          if (directory === "/gone") throw "폴더가 아닙니다: /gone";
          return directory === "/lib" ? ["/lib/a.pdf", "/lib/b.pdf"] : [];
        },
        takePendingFiles: async () => [],
        busy: {
          begin: () => {
            log.push("begin");
            return () => log.push("end");
          },
        },
      },
    });
    const intake = t.intake;
    await intake.intakePaths(["/x.pdf", "/y.pdf"]);
    expect(log).toEqual([]);
    await intake.intakePaths(["/x.pdf", "/gone", "/lib"]);
    expect(log).toEqual(["begin", "scan /gone", "scan /lib", "end"]);
  });
});

describe("openFromLibrary", () => {
  it("a missing file: forgets it, redraws the library, tells the user, and opens nothing", async () => {
    const t = setUp();
    t.store.add(["/moved.pdf"]);
    await t.intake.openFromLibrary("/moved.pdf");
    expect(t.events).toEqual(["render", "toast 파일을 찾을 수 없어요. 옮겼다면 서재에 다시 넣어 주세요."]);
    expect(t.documents.forget).toHaveBeenCalledWith("/moved.pdf");
    expect(t.covers.forget).toHaveBeenCalledWith("/moved.pdf");
    expect(t.store.books).toHaveLength(1);
  });

  it("hands the reader the file's facts it just read, for the kept picture's key", async () => {
    const t = setUp({ files: new Set(["/a.pdf"]) });
    await t.intake.openFromLibrary("/a.pdf");
    expect(t.reader.open).toHaveBeenCalledWith("/a.pdf", expect.any(Function), { size: 1, modifiedMs: 1 });
  });

  it("back to the library closes the reader first", async () => {
    const t = setUp({ files: new Set(["/a.pdf"]) });
    await t.intake.openFromLibrary("/a.pdf");
    t.intake.backToLibrary();
    expect(t.events).toEqual(["hide", "open /a.pdf", "close", "show"]);
  });
});

describe("drainPendingFiles", () => {
  it("opens the first path handed over and adds the rest; an empty list does nothing", async () => {
    const t = setUp({ files: new Set(["/x.pdf"]), pending: [[], ["/x.pdf", "/y.pdf"]] });
    await t.intake.drainPendingFiles();
    expect(t.events).toEqual([]);
    await t.intake.drainPendingFiles();
    expect(t.events).toEqual(["hide", "open /x.pdf"]);
    expect(paths(t.store.books).sort()).toEqual(["/x.pdf", "/y.pdf"]);
  });
});
