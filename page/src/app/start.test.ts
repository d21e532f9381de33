// @vitest-environment happy-dom
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { fakeHost } from "../test-support/fake-host";
import { pageHtml, settleLastPage, start } from "../test-support/start-page";

vi.mock("../pdf/pdf", async () => (await import("../test-support/fake-pdf")).fakePdfModule);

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

  it("shows the library, then opens the first book handed over at launch and stores all", async () => {
    const host = fakeHost({
      load_library: () => null,
      file_info: () => ({ size: 1, modifiedMs: 1 }),
      take_pending_files: () => ["/b/one.pdf", "/b/two.pdf"],
    });
    const page = (await start())()!;
    expect(host.names().slice(0, 2)).toEqual(["load_library", "take_pending_files"]);
    expect(page.reader.currentPath).toBe("/b/one.pdf");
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
