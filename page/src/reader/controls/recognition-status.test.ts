// @vitest-environment happy-dom
import { describe, expect, it, vi } from "vitest";
import type { LoadedDocument } from "../../pdf/types";
import type { RecognitionProgress } from "../recognition/book-recognition";
import type { ReaderState } from "../reader-state";
import { deferred } from "../../test-support/deferred";
import { tick } from "../../test-support/tick";
import { RecognitionStatus, statusView, type RecognitionServices } from "./recognition-status";

const progress = (given: Partial<RecognitionProgress>): RecognitionProgress => ({
  pageCount: 600,
  done: 12,
  scanned: 12,
  recognised: 12,
  needing: 600,
  paused: false,
  available: true,
  message: "",
  forSearch: false,
  ...given,
});

describe("the recognition status", () => {
  it.each([
    ["no book", null, { hidden: true }],
    ["a book with no scanned page found", progress({ scanned: 0, done: 40 }), { hidden: true }],
    ["recognising", progress({}), { hidden: false, text: "글자 인식 12/600쪽", pressed: false, disabled: false }],
    ["paused", progress({ paused: true }), { hidden: false, text: "글자 인식 멈춤 12/600쪽", pressed: true, disabled: false }],
    ["finished", progress({ done: 600, recognised: 600, paused: true }), { hidden: false, text: "글자 인식 600/600쪽", pressed: false, disabled: true }],
    // A text book with two scanned pages: the pages found to need none are out of the count.
    [
      "a text book, one scan found, pages left to check",
      progress({ pageCount: 352, done: 254, scanned: 1, recognised: 0, needing: 99 }),
      { hidden: false, text: "글자 인식 0/99쪽", disabled: false },
    ],
    [
      "a text book, its two scans recognised",
      progress({ pageCount: 352, done: 352, scanned: 2, recognised: 2, needing: 2 }),
      { hidden: false, text: "글자 인식 2/2쪽", pressed: false, disabled: true },
    ],
    [
      "no language data",
      progress({ available: false, message: "글자 인식에 필요한 파일이 없어요" }),
      { hidden: false, text: "글자 인식에 필요한 파일이 없어요", disabled: true },
    ],
    ["no language data, no message given", progress({ available: false }), { hidden: false, text: "글자 인식에 필요한 파일이 없어요" }],
  ])("%s", (_name, given, view) => {
    expect(statusView(given)).toMatchObject(view);
  });

  it("pauses and resumes with a click, and stops with the book; the next book starts unpaused", async () => {
    document.body.innerHTML = `<section><button data-ocr-status hidden></button></section>`;
    const root = document.querySelector("section") as HTMLElement;
    const button = root.querySelector("button") as HTMLButtonElement;
    const doc = { path: "/스캔.pdf", pageCount: 3 } as LoadedDocument;
    const state = { document: doc, hasDocument: true, firstPage: 0 } as unknown as ReaderState;
    const answers = [deferred<never>(), deferred<never>()];
    let sent = 0;
    const services: RecognitionServices = {
      host: {
        load: async () => [],
        status: async () => ({ available: true }),
        recognise: () => answers[sent++].promise,
      },
      needs: async () => true,
      grey: async () => ({ pixels: new Uint8Array(1), width: 1, height: 1 }),
    };
    const changed = vi.fn();
    const status = new RecognitionStatus({ root, state, services, quiet: () => Promise.resolve(), onReaderInput: () => () => {}, changed });
    expect(button.hidden).toBe(true);
    status.opened();
    await tick(3);
    expect([button.hidden, button.textContent, button.getAttribute("aria-pressed")]).toEqual([false, "글자 인식 0/3쪽", "false"]);
    expect(changed).toHaveBeenCalled();

    button.click();
    expect([button.textContent, button.getAttribute("aria-pressed")]).toEqual(["글자 인식 멈춤 0/3쪽", "true"]);
    const first = status.current!;
    status.closed();
    expect(first.stopped).toBe(true);
    expect(status.current).toBeNull();
    expect(button.hidden).toBe(true);

    status.opened();
    await tick(3);
    expect(status.current?.progress.paused).toBe(false);
    expect(status.current).not.toBe(first);
    status.closed();
  });
});
