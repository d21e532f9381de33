// @vitest-environment happy-dom
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { newBook, serializeLibrary } from "../shared/library-document";
import { fakeHost } from "../test-support/fake-host";
import { pageHtml, settleLastPage, start } from "../test-support/start-page";

/** The PDF.js worker's start and the reader's opens, in order with the host's commands. */
const pdfLog = vi.hoisted(() => [] as string[]);

vi.mock("../pdf/pdf", async () => {
  const { fakePdfModule } = await import("../test-support/fake-pdf");
  const documents = fakePdfModule.createDocumentCache();
  return {
    ...fakePdfModule,
    startPdfWorker: () => pdfLog.push("worker start"),
    createDocumentCache: () => ({
      ...documents,
      open: (path: string) => {
        pdfLog.push(`open ${path}`);
        return documents.open(path);
      },
    }),
  };
});

describe("startPage", () => {
  beforeEach(() => {
    vi.spyOn(console, "error").mockImplementation(() => {});
  });
  afterEach(async () => {
    await settleLastPage();
    delete window.leafwendHost;
    vi.restoreAllMocks();
  });

  it.each([
    ["a missing screen", pageHtml.replace('data-view="reader"', ""), "", '화면 요소가 없습니다: [data-view="reader"]'],
    ["a refused registration", pageHtml, "close-requested", "권한이 없습니다"],
  ])("replaces the page with the failure on %s", async (_, html, listenFails, reason) => {
    fakeHost({ load_library: () => null, take_pending_files: () => [] }, { listenFails });
    await start(html);
    expect(document.body.textContent).toBe(`Leafwend을 시작하지 못했어요: ${reason}`);
    expect(console.error).toHaveBeenCalledWith("Leafwend을 시작하지 못했습니다", expect.anything());
  });

  it("opens the first book handed over at launch, the library kept hidden behind it, and stores all", async () => {
    const host = fakeHost({
      load_library: () => null,
      file_info: () => ({ size: 1, modifiedMs: 1 }),
      take_pending_files: () => ["/b/one.pdf", "/b/two.pdf"],
    });
    const page = (await start())()!;
    expect(host.names().slice(0, 2)).toEqual(["load_library", "take_pending_files"]);
    expect(page.reader.currentPath).toBe("/b/one.pdf");
    expect(page.reader.isActive).toBe(true);
    expect(page.store.books.map((b) => b.path).sort()).toEqual(["/b/one.pdf", "/b/two.pdf"]);
    expect(document.querySelector<HTMLElement>('[data-view="library"]')!.hidden).toBe(true);
    expect([...host.handlers.keys()]).toEqual([
      "drag-enter",
      "drag-over",
      "drag-drop",
      "drag-leave",
      "open-files",
      "close-requested",
    ]);
  });

  it("asks a launched book's facts and kept picture before the library paints, covers load or PDF.js starts", async () => {
    const read = { ...newBook("/b/read.pdf", 1), lastOpenedAt: 2, pageCount: 10, pageAspect: 0.7, lastPage: 4 };
    const other = newBook("/b/other.pdf", 1);
    const library = serializeLibrary({ version: 1, books: [read, other], lastBookPath: read.path });
    pdfLog.length = 0;
    fakeHost((name) => {
      pdfLog.push(name);
      if (name === "load_library") return library;
      if (name === "take_pending_files") return pdfLog.filter((n) => n === name).length === 1 ? [read.path] : [];
      if (name === "file_info") return { size: 1, modifiedMs: 1 };
      if (name === "spread_picture_load") return new Uint8Array(0);
      return null;
    });
    const page = (await start())()!;
    expect(pdfLog.slice(0, 5)).toEqual([
      "load_library",
      "take_pending_files",
      "file_info",
      "spread_picture_load",
      "open /b/read.pdf",
    ]);
    expect(pdfLog).not.toContain("cover_load");
    // Handed over again once the page listens: a launch that came in between is not lost.
    expect(pdfLog.filter((name) => name === "take_pending_files")).toHaveLength(2);
    expect(page.reader.currentPath).toBe(read.path);
    expect(document.querySelector<HTMLElement>('[data-view="library"]')!.hidden).toBe(true);
    const count = document.querySelector("[data-book-count]")!;
    expect(count.textContent).toBe("");

    // The library is drawn when it is first wanted.
    page.intake.backToLibrary();
    expect(count.textContent).toBe("2권");
  });

  it("shows the library at once when nothing is handed over at launch", async () => {
    fakeHost({ load_library: () => null, take_pending_files: () => [] });
    await start();
    expect(document.querySelector<HTMLElement>('[data-view="library"]')!.hidden).toBe(false);
  });

  it("on a close request writes the pending change first, then destroys the window", async () => {
    const host = fakeHost({
      load_library: () => null,
      take_pending_files: () => [],
    });
    const page = (await start())()!;
    page.store.add(["/b/new.pdf"]);
    host.calls.length = 0;
    host.handlers.get("close-requested")!({ event: "close-requested", payload: null });
    await vi.waitFor(() => expect(host.names()).toEqual(["save_library", "window:destroy"]));
  });
});
