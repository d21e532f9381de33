// @vitest-environment happy-dom
// Find in a book with a scanned page, through the reader as it is put
// together: the search waits on the page's recognition, says so in the bar,
// and then finds and places the recognised word.
import { afterEach, describe, expect, it, vi } from "vitest";
import pageHtml from "../../../index.html?raw";
import type { OcrPageText } from "../../shared/commands";
import type { PageText, TextSource } from "../../pdf/page-text";
import type { LoadedDocument } from "../../pdf/types";
import { LibraryStore } from "../../shared/library-store";
import { deferred } from "../../test-support/deferred";
import type { RecognitionServices } from "../controls/recognition-status";
import { ReaderView, TEXTS } from "../reader-view";

vi.mock("../../pdf/pdf", () => ({ renderBitmap: async () => null }));

const FRAME = { transform: [1, 0, 0, -1, 0, 800], width: 600, height: 800 };
const wait = (ms: number) => new Promise((resolve) => setTimeout(resolve, ms));
const views: ReaderView[] = [];

afterEach(() => {
  for (const view of views.splice(0)) view.close();
});

describe("finding on a scanned page", () => {
  it("waits on the page's recognition, says so, then finds the word and boxes it where it was recognised", async () => {
    document.body.innerHTML = new DOMParser().parseFromString(pageHtml, "text/html").body.innerHTML;
    const root = document.querySelector<HTMLElement>('[data-view="reader"]')!;
    // Page 1 has a text layer; page 2 is a scan with none.
    const layer: TextSource = {
      pageText: async (_doc, page) =>
        ({
          runs:
            page === 0
              ? [{ text: "a text layer long enough to count", transform: [10, 0, 0, 10, 50, 700], width: 100, ascent: 0.8, descent: -0.2, vertical: false, fontFamily: "serif", endsLine: true }]
              : [],
          frame: FRAME,
        }) satisfies PageText,
    };
    const answer = deferred<OcrPageText>();
    const recognise = vi.fn(() => answer.promise);
    const services: RecognitionServices = {
      host: { load: async () => [], status: async () => ({ available: true }), recognise },
      needs: async (_doc, page) => page === 1,
      grey: async () => ({ pixels: new Uint8Array(1), width: 1200, height: 1600 }),
    };
    const doc = { path: "/스캔.pdf", pdf: {}, pageCount: 2, pageAspect: 0.75, isLandscape: false } as LoadedDocument;
    const reader = new ReaderView({
      root,
      store: new LibraryStore({ saveLibrary: async () => null, now: () => 5 }),
      onBack: () => {},
      openBook: async () => doc,
      render: async (_doc, page) => ({ width: page + 1, height: 10, close() {} }) as unknown as ImageBitmap,
      clock: { now: () => 0, nextFrame: () => Promise.resolve() },
      textSources: [layer],
      recognition: services,
    });
    views.push(reader);
    await reader.open("/스캔.pdf");
    const q = <T extends Element>(selector: string) => root.querySelector(selector) as T;
    window.dispatchEvent(new KeyboardEvent("keydown", { key: "f", code: "KeyF", ctrlKey: true, cancelable: true, bubbles: true }));
    const input = q<HTMLInputElement>("[data-find-input]");
    input.value = "인식";
    input.dispatchEvent(new Event("input", { bubbles: true }));
    const count = q<HTMLElement>("[data-find-count]");
    for (let waited = 0; waited < 3000 && recognise.mock.calls.length === 0; waited += 20) await wait(20);
    await wait(20);
    expect(recognise).toHaveBeenCalledTimes(1);
    expect(count.textContent).toBe(TEXTS.findReading(1, 2));
    expect(q<HTMLElement>("[data-ocr-status]").hidden).toBe(false);

    answer.resolve({ page: 2, width: 1200, height: 1600, words: [{ text: "글자", x: 120, y: 160, w: 240, h: 80, conf: 90 }, { text: "인식", x: 400, y: 160, w: 240, h: 80, conf: 90 }] });
    for (let waited = 0; waited < 3000 && count.textContent !== TEXTS.findCount(1, 1); waited += 20) await wait(20);
    await reader.rendersSettled();
    await wait(50);
    expect(count.textContent).toBe(TEXTS.findCount(1, 1));
    expect(Object.values(reader.state.pagesNow)).toContain(1);
    const hit = root.querySelector<HTMLElement>("[data-find-layer]:not([hidden]) [data-find-hit]")!;
    expect([hit.style.left, hit.style.top, hit.style.width, hit.style.height]).toEqual(["33.3333%", "10.0000%", "20.0000%", "5.0000%"]);
    for (let waited = 0; waited < 3000 && !q<HTMLButtonElement>("[data-ocr-status]").disabled; waited += 20) await wait(20);
    // Only the scan counts: page 1 has its text layer.
    expect(q<HTMLElement>("[data-ocr-status]").textContent).toBe(TEXTS.ocrProgress(1, 1));
  });
});
