// @vitest-environment happy-dom
// The ways books come in, wired by the start-up: add buttons, Ctrl+O and drops.
// Its own file: every start leaves its key listener on the window.
import { afterEach, describe, expect, it, vi } from "vitest";
import { fakeHost } from "../test-support/fake-host";
import { tick } from "../test-support/tick";
import { settleLastPage, start } from "../test-support/start-page";

vi.mock("../pdf/pdf", async () => (await import("../test-support/fake-pdf")).fakePdfModule);

describe("book intake wired by the start-up", () => {
  afterEach(async () => {
    await settleLastPage();
    delete window.leafwendHost;
  });

  it("both add buttons and Ctrl+O on the library open the dialog; Ctrl+O on the reader opens nothing", async () => {
    const dialogs: unknown[] = [];
    const host = fakeHost({
      load_library: () => null,
      file_info: () => ({ size: 1, modifiedMs: 1 }),
      take_pending_files: () => [],
      "dialog:open": (args) => {
        dialogs.push(JSON.parse(JSON.stringify(args)));
        return null;
      },
    });
    const page = (await start())()!;
    for (const selector of ["[data-add-files]", "[data-add-folder]"]) {
      const buttons = document.querySelectorAll<HTMLElement>(selector);
      expect(buttons).toHaveLength(2);
      for (const button of buttons) {
        button.click();
        await tick();
      }
    }
    const ctrlO = () => new KeyboardEvent("keydown", { code: "KeyO", key: "o", ctrlKey: true, cancelable: true });
    window.dispatchEvent(ctrlO());
    await tick();
    const files = { multiple: true, filters: [{ name: "PDF", extensions: ["pdf"] }] };
    expect(dialogs).toEqual([files, files, { directory: true }, { directory: true }, files]);

    await page.intake.openFromLibrary("/b/a.pdf");
    expect(page.reader.isActive).toBe(true);
    const onReader = ctrlO();
    window.dispatchEvent(onReader);
    await tick();
    expect(onReader.defaultPrevented).toBe(true);
    expect(dialogs).toHaveLength(5);
    expect(host.names().filter((name) => name === "dialog:open")).toHaveLength(5);
  });

  it("a drop on the reader goes through the intake: several books bring the library back", async () => {
    const host = fakeHost({
      load_library: () => null,
      file_info: () => ({ size: 1, modifiedMs: 1 }),
      take_pending_files: () => [],
    });
    const page = (await start())()!;
    page.store.add(["/b/a.pdf"]);
    await page.intake.openFromLibrary("/b/a.pdf");
    const overlay = document.querySelector<HTMLElement>("[data-drop-overlay]")!;
    host.handlers.get("drag-enter")!({ event: "drag-enter", payload: { paths: [], position: { x: 1, y: 1 } } });
    expect(overlay.hidden).toBe(false);
    host.handlers.get("drag-drop")!({ event: "drag-drop", payload: { paths: ["/b/a.pdf", "/b/c.pdf"] } });
    expect(overlay.hidden).toBe(true);
    await vi.waitFor(() => expect(page.reader.isActive).toBe(false));
    expect(document.querySelector("[data-toast-text]")!.textContent).toBe("1권을 서재에 넣었어요");
    expect(document.querySelector<HTMLElement>('[data-view="library"]')!.hidden).toBe(false);
  });

});
