// @vitest-environment node
// The loading code against the real PDF.js (its Node build) with the host
// faked at the file_info/read_range boundary.
import { execFileSync } from "node:child_process";
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { readFile } from "node:fs/promises";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { createCanvas } from "@napi-rs/canvas";
import { afterAll, afterEach, beforeAll, describe, expect, it, vi } from "vitest";
import {
  PasswordCancelled,
  backgroundDocument,
  closeBackground,
  closeDocument,
  createDocumentCache,
  isDocumentOpen,
  isPasswordError,
  isProtected,
  openDocument,
  renderBitmap,
  renderPage,
} from "./pdf";
import { prefersRightToLeft } from "./reading-direction";
import { pdfTextSource } from "./pdf-text";
import { contentOffset, makePdf, writePdf } from "../test-support/pdf-writer";
import { installNodePdfWorker } from "../test-support/node-pdf-worker";
import { HOST_RANGE_LIMIT } from "./range-transport-read";

// Before PDF.js loads: the Node polyfills it needs.
await vi.hoisted(async () => {
  await import("../test-support/node-pdf-worker");
});

const host = vi.hoisted(() => ({
  files: new Map<string, Uint8Array>(),
  /** Returns an error to fail a read with, "hang" to never answer it, "hold" to answer it on release, or nothing. */
  trouble: undefined as undefined | ((offset: number, length: number) => unknown),
  /** Answers of held reads, in the order they were asked for. */
  held: [] as (() => void)[],
  /** Bytes an open may read before it is replaced; undefined keeps the program's own. */
  renewAfter: undefined as number | undefined,
  /** Render deadlines; undefined keeps the program's own. */
  deadlines: undefined as undefined | { first: number; fallback: number },
}));

vi.mock("./options", async (importOriginal) => {
  const actual = await importOriginal<typeof import("./options")>();
  return {
    ...actual,
    get RENEW_AFTER_BYTES() {
      return host.renewAfter ?? actual.RENEW_AFTER_BYTES;
    },
    get RENDER_DEADLINE_MS() {
      return host.deadlines?.first ?? actual.RENDER_DEADLINE_MS;
    },
    get FALLBACK_DEADLINE_MS() {
      return host.deadlines?.fallback ?? actual.FALLBACK_DEADLINE_MS;
    },
  };
});

vi.mock("pdfjs-dist", () => import("pdfjs-dist/legacy/build/pdf.mjs"));
vi.mock("../shared/commands", () => {
  const read = async (path: string, offset: number, length: number): Promise<Uint8Array> => {
    const file = host.files.get(path);
    if (!file) throw "지정된 파일을 찾을 수 없습니다. (os error 2)";
    const trouble = host.trouble?.(offset, length);
    if (trouble === "hang") return new Promise(() => {});
    if (trouble === "hold") return new Promise((resolve) => host.held.push(() => resolve(file.slice(offset, offset + length))));
    if (trouble !== undefined) throw trouble;
    return file.slice(offset, offset + Math.min(length, HOST_RANGE_LIMIT));
  };
  return {
    fileInfo: vi.fn(async (path: string) => {
      const file = host.files.get(path);
      if (!file) throw "지정된 파일을 찾을 수 없습니다. (os error 2)";
      return { size: file.length, modifiedMs: 0 };
    }),
    readRange: vi.fn(read),
    // As the host answers a batch: each range as a single read would, one after another.
    readRanges: vi.fn(async (path: string, ranges: { offset: number; length: number }[]) => {
      const parts = await Promise.all(ranges.map((range) => read(path, range.offset, range.length)));
      const whole = new Uint8Array(parts.reduce((sum, part) => sum + part.length, 0));
      parts.reduce((at, part) => (whole.set(part, at), at + part.length), 0);
      return whole;
    }),
    // No host pictures here: the engine's (or PDF.js's own) decodes every JPEG and averages every image.
    jpegDecode: vi.fn(async () => Promise.reject("no host decoder")),
    flateImage: vi.fn(async () => Promise.reject("no host averaging")),
  };
});

const commands = await import("../shared/commands");
const readRange = vi.mocked(commands.readRange);

const MiB = 1048576;
/** The shared test documents, kept beside the repository. */
const CORPUS = new URL("../../../../shared/corpus/", import.meta.url);

beforeAll(async () => {
  await installNodePdfWorker();
  vi.stubGlobal("location", new URL("http://leafwend.test/index.html"));
  vi.stubGlobal("document", { createElement: () => createCanvas(1, 1) });
  vi.stubGlobal("createImageBitmap", async (canvas: { width: number; height: number }) => ({
    width: canvas.width,
    height: canvas.height,
    close() {},
  }));
});

afterEach(() => {
  host.files.clear();
  host.trouble = undefined;
  host.held = [];
  host.renewAfter = undefined;
  host.deadlines = undefined;
  readRange.mockClear();
  vi.restoreAllMocks();
});

/**
 * Runs work while taking the "Worker was terminated" rejection that PDF.js's
 * worker code throws when a load it was waiting on is destroyed. It only
 * surfaces here, where the worker runs in the test's own thread; a real worker
 * is stopped outright. Any other unhandled rejection still reaches Vitest.
 */
async function absorbingWorkerTermination(work: () => Promise<void>): Promise<void> {
  const vitestListeners = process.listeners("unhandledRejection");
  let absorbed = false;
  const listener = (reason: unknown, promise: Promise<unknown>) => {
    if (reason instanceof Error && reason.message === "Worker was terminated") {
      absorbed = true;
      return;
    }
    for (const other of vitestListeners) other(reason, promise);
  };
  process.removeAllListeners("unhandledRejection");
  process.on("unhandledRejection", listener);
  try {
    await work();
    await vi.waitUntil(() => absorbed, { timeout: 2000 }).catch(() => {});
  } finally {
    process.off("unhandledRejection", listener);
    for (const other of vitestListeners) process.on("unhandledRejection", other);
  }
}

/** Runs work and returns the unhandled rejections it left, keeping them from Vitest. */
async function unhandledDuring(work: () => Promise<void>): Promise<unknown[]> {
  const vitestListeners = process.listeners("unhandledRejection");
  const reasons: unknown[] = [];
  process.removeAllListeners("unhandledRejection");
  process.on("unhandledRejection", (reason) => reasons.push(reason));
  try {
    await work();
  } finally {
    process.removeAllListeners("unhandledRejection");
    for (const other of vitestListeners) process.on("unhandledRejection", other);
  }
  return reasons;
}

function serve(path: string, file: Uint8Array): void {
  host.files.set(path, file);
}

function readsOf(path: string): [number, number][] {
  return readRange.mock.calls.filter(([p]) => p === path).map(([, offset, length]) => [offset, length]);
}

/** One blank page, with entries added to the catalogue. */
function pdfWithCatalog(entries: string): Uint8Array {
  return writePdf([
    { id: 1, body: `<< /Type /Catalog /Pages 2 0 R ${entries} >>` },
    { id: 2, body: "<< /Type /Pages /Kids [3 0 R] /Count 1 >>" },
    { id: 3, body: "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 600 800] >>" },
  ]);
}

describe("openDocument", () => {
  it("reads a file of 8 MiB in one call and a larger one in ranges after 1 MiB", async () => {
    const page = { width: 600, height: 800 };
    serve("small.pdf", makePdf([page], { exactSize: 8 * MiB }));
    serve("large.pdf", makePdf([page], { exactSize: 8 * MiB + 1 }));

    const small = await openDocument("small.pdf");
    expect(readsOf("small.pdf")).toEqual([[0, 8 * MiB]]);

    const large = await openDocument("large.pdf");
    const [first, ...rest] = readsOf("large.pdf");
    expect(first).toEqual([0, MiB]);
    expect(rest.length).toBeGreaterThan(0);
    for (const [offset] of rest) expect(offset % 524288).toBe(0);
    // Automatic fetching is off: the padding in the middle is never read.
    expect(rest.reduce((sum, [, length]) => sum + length, 0)).toBeLessThan(4 * MiB);

    for (const doc of [small, large]) expect(doc).toMatchObject({ pageCount: 1, pageAspect: 0.75, isLandscape: false });
    await Promise.all([closeDocument(small), closeDocument(large)]);
  });

  it.each([
    { shape: "portrait", page: { width: 600, height: 800 }, aspect: 0.75, isLandscape: false },
    { shape: "landscape", page: { width: 800, height: 400 }, aspect: 2, isLandscape: true },
    { shape: "square", page: { width: 500, height: 500 }, aspect: 1, isLandscape: false },
    { shape: "portrait turned by /Rotate 90", page: { width: 600, height: 800, rotate: 90 }, aspect: 800 / 600, isLandscape: true },
  ])("measures page 1 of a $shape document", async ({ page, aspect, isLandscape }) => {
    serve("shape.pdf", makePdf([page, { width: 100, height: 900 }]));
    const doc = await openDocument("shape.pdf");
    expect(doc.path).toBe("shape.pdf");
    expect(doc.pageCount).toBe(2);
    expect(doc.pageAspect).toBeCloseTo(aspect, 10);
    expect(doc.isLandscape).toBe(isLandscape);
    await closeDocument(doc);
  });

  it.each([
    { hint: "/Direction /R2L", rightToLeft: true },
    { hint: "/Direction /L2R", rightToLeft: false },
    { hint: "/Direction /Up", rightToLeft: false },
    { hint: "/Direction (R2L)", rightToLeft: false },
    { hint: "/HideToolbar true", rightToLeft: false },
  ])("reads the reading direction of a file whose preferences hold $hint", async ({ hint, rightToLeft }) => {
    serve("hint.pdf", pdfWithCatalog(`/ViewerPreferences << ${hint} >> /PageLayout /SinglePage`));
    const doc = await openDocument("hint.pdf");
    expect(await prefersRightToLeft(doc)).toBe(rightToLeft);
    await closeDocument(doc);
  });

  it("reads no direction from a file without preferences, or a document that cannot answer", async () => {
    serve("plain.pdf", pdfWithCatalog(""));
    const doc = await openDocument("plain.pdf");
    expect(await prefersRightToLeft(doc)).toBe(false);
    await closeDocument(doc);
    expect(await prefersRightToLeft({ ...doc, pdf: {} as typeof doc.pdf })).toBe(false);
  });

  it("opens a real book from the corpus", async () => {
    serve("freeculture.pdf", new Uint8Array(await readFile(new URL("freeculture.pdf", CORPUS))));
    const doc = await openDocument("freeculture.pdf");
    expect(doc.pageCount).toBe(352);
    expect(doc.pageAspect).toBeCloseTo(489.6 / 734.4, 6);
    await closeDocument(doc);
  });

  it.each([
    { case: "a missing file", setup: () => {}, error: "지정된 파일을 찾을 수 없습니다. (os error 2)" },
    {
      case: "a failed initial read",
      setup: () => {
        serve("book.pdf", makePdf([{ width: 10, height: 10 }], { padding: 9 * MiB }));
        host.trouble = () => "읽기 실패 (os error 23)";
      },
      error: "읽기 실패 (os error 23)",
    },
    {
      case: "a file that is no PDF",
      setup: () => serve("book.pdf", new TextEncoder().encode("plain text, no PDF here")),
      error: expect.objectContaining({ name: "InvalidPDFException" }),
    },
  ])("rejects $case", async ({ setup, error }) => {
    setup();
    await expect(openDocument("book.pdf")).rejects.toEqual(error);
  });

  it("rejects a password-protected file", async () => {
    serve("locked.pdf", new Uint8Array(await readFile(new URL("issue6010_1.pdf", CORPUS))));
    await expect(openDocument("locked.pdf")).rejects.toMatchObject({ name: "PasswordException" });
  });

  describe("a protected file", () => {
    const scratch = mkdtempSync(join(tmpdir(), "leafwend-locked-"));
    const plain = join(scratch, "plain.pdf");
    writeFileSync(plain, makePdf([{ width: 600, height: 800 }, { width: 600, height: 800 }]));
    /**
     * The two-page document encrypted by qpdf with a user and an owner password.
     * RC4 files carry no text encoding for the password, so theirs is ASCII.
     */
    const locked = (bits: string, user: string) => {
      const out = join(scratch, `locked-${bits}.pdf`);
      const extra = bits === "40" ? ["--allow-weak-crypto"] : [];
      execFileSync("qpdf", [...extra, "--encrypt", user, "owner secret", bits, "--", plain, out]);
      return { bytes: new Uint8Array(readFileSync(out)), user };
    };
    const files = { "AES-256": locked("256", "안녕 user"), "RC4-40": locked("40", "open sesame") };
    afterAll(() => rmSync(scratch, { recursive: true, force: true }));

    /** A prompt answering from a list, recording why it was asked. */
    const answering = (...answers: (string | null)[]) => {
      const reasons: string[] = [];
      const prompt = async (reason: "needed" | "wrong") => {
        reasons.push(reason);
        return answers.length > 0 ? answers.shift()! : null;
      };
      return { reasons, prompt };
    };

    it.each(Object.keys(files))("%s: fails as protected without a prompt", async (kind) => {
      serve("locked.pdf", files[kind as keyof typeof files].bytes);
      const error = await openDocument("locked.pdf").catch((e: unknown) => e);
      expect(isPasswordError(error)).toBe(true);
    });

    it.each(Object.keys(files))("%s: opens after a wrong password and then the right one, and renders", async (kind) => {
      const { bytes, user } = files[kind as keyof typeof files];
      serve("locked.pdf", bytes);
      const { reasons, prompt } = answering("wrong one", user);
      const doc = await openDocument("locked.pdf", prompt);
      expect(reasons).toEqual(["needed", "wrong"]);
      expect([doc.pageCount, isProtected(doc)]).toEqual([2, true]);
      expect((await renderPage(doc, 1, 100)).height).toBe(100);
      await closeDocument(doc);
    });

    it("opens with the owner password too", async () => {
      serve("locked.pdf", files["AES-256"].bytes);
      const doc = await openDocument("locked.pdf", answering("owner secret").prompt);
      expect(doc.pageCount).toBe(2);
      await closeDocument(doc);
    });

    it.each([
      ["empty", ""],
      ["10,000 characters", "가".repeat(10000)],
      ["NUL bytes", "안녕\0user"],
      ["a lone surrogate", "안녕 \ud800user"],
    ])("takes a password with %s as wrong and asks again; cancel ends the open", async (_, bad) => {
      serve("locked.pdf", files["AES-256"].bytes);
      const { reasons, prompt } = answering(bad);
      await expect(openDocument("locked.pdf", prompt)).rejects.toBeInstanceOf(PasswordCancelled);
      expect(reasons).toEqual(["needed", "wrong"]);
    });

    it("never asks for an unprotected file", async () => {
      serve("plain.pdf", makePdf([{ width: 10, height: 10 }]));
      const { reasons, prompt } = answering("x");
      const doc = await openDocument("plain.pdf", prompt);
      expect([reasons, isProtected(doc)]).toEqual([[], false]);
      await closeDocument(doc);
    });
  });

  it("rejects with the read error when a range needed by the open fails", async () => {
    const file = makePdf([{ width: 10, height: 10 }], { padding: 9 * MiB });
    serve("book.pdf", file);
    const logged = vi.spyOn(console, "error").mockImplementation(() => {});
    // The cross-reference table at the end is read during the open.
    host.trouble = (offset) => (offset >= MiB ? "장치가 준비되지 않았습니다. (os error 21)" : undefined);
    await absorbingWorkerTermination(async () => {
      await expect(openDocument("book.pdf")).rejects.toBe("장치가 준비되지 않았습니다. (os error 21)");
    });
    expect(logged).toHaveBeenCalledWith(expect.stringMatching(/^PDF \d+~\d+ 바이트 읽기 실패$/), "장치가 준비되지 않았습니다. (os error 21)");
  });
});

describe("renderPage and renderBitmap", () => {
  it.each([
    { page: { width: 600, height: 800 }, height: 1000, size: [750, 1000] },
    { page: { width: 600, height: 800 }, height: 1001, size: [750, 1001] },
    { page: { width: 1, height: 100 }, height: 50, size: [1, 50] },
    { page: { width: 100, height: 100 }, height: 0.5, size: [1, 1] },
  ])("renders a $page.width×$page.height page at height $height into $size", async ({ page, height, size }) => {
    serve("page.pdf", makePdf([page]));
    const doc = await openDocument("page.pdf");
    const canvas = await renderPage(doc, 0, height);
    expect([canvas.width, canvas.height]).toEqual(size);
    await closeDocument(doc);
  });

  it("gives a bitmap of the render and empties the canvas behind it", async () => {
    const canvases: HTMLCanvasElement[] = [];
    vi.stubGlobal("document", {
      createElement: () => {
        const canvas = createCanvas(1, 1);
        canvases.push(canvas as unknown as HTMLCanvasElement);
        return canvas;
      },
    });
    serve("page.pdf", makePdf([{ width: 300, height: 400 }]));
    const doc = await openDocument("page.pdf");
    const bitmap = await renderBitmap(doc, 0, 800);
    expect([bitmap.width, bitmap.height]).toEqual([600, 800]);
    expect(canvases).toHaveLength(1);
    expect([canvases[0].width, canvases[0].height]).toEqual([0, 0]);
    await closeDocument(doc);
    vi.stubGlobal("document", { createElement: () => createCanvas(1, 1) });
  });

  it("moves an offscreen render into the bitmap where the engine has OffscreenCanvas, and empties it", async () => {
    const surfaces: { width: number; height: number }[] = [];
    class FakeOffscreenCanvas {
      readonly #canvas;
      constructor(width: number, height: number) {
        this.#canvas = createCanvas(width, height);
        surfaces.push(this);
      }
      get width() { return this.#canvas.width; }
      set width(value: number) { this.#canvas.width = value; }
      get height() { return this.#canvas.height; }
      set height(value: number) { this.#canvas.height = value; }
      getContext(kind: "2d", options?: object) { return this.#canvas.getContext(kind, options as never); }
      transferToImageBitmap() {
        const { width, height } = this.#canvas;
        const corner = Array.from(this.#canvas.getContext("2d").getImageData(0, 0, 1, 1).data);
        return { width, height, corner, close() {} };
      }
    }
    vi.stubGlobal("OffscreenCanvas", FakeOffscreenCanvas);
    const createElement = vi.fn(() => createCanvas(1, 1));
    vi.stubGlobal("document", { createElement });
    try {
      serve("page.pdf", makePdf([{ width: 300, height: 400 }]));
      const doc = await openDocument("page.pdf");
      const bitmap = (await renderBitmap(doc, 0, 800)) as unknown as { width: number; height: number; corner: number[] };
      expect([bitmap.width, bitmap.height]).toEqual([600, 800]);
      // PDF.js painted it: an opaque white page.
      expect(bitmap.corner).toEqual([255, 255, 255, 255]);
      expect(surfaces.map((s) => [s.width, s.height])).toEqual([[0, 0]]);
      expect(createElement).not.toHaveBeenCalled();
      await closeDocument(doc);
    } finally {
      vi.stubGlobal("OffscreenCanvas", undefined);
      vi.stubGlobal("document", { createElement: () => createCanvas(1, 1) });
    }
  });

  it("reads a content stream longer than the host's 32 MiB limit in consecutive calls", { timeout: 60000 }, async () => {
    const file = makePdf([{ width: 100, height: 100, contentPadding: 34 * MiB }]);
    serve("long.pdf", file);
    const doc = await openDocument("long.pdf");
    readRange.mockClear();
    const canvas = await renderPage(doc, 0, 100);
    expect(canvas.height).toBe(100);
    const reads = readsOf("long.pdf");
    const long = reads.findIndex(([, length]) => length === HOST_RANGE_LIMIT);
    expect(long).toBeGreaterThanOrEqual(0);
    const [offset] = reads[long];
    expect(reads[long + 1][0]).toBe(offset + HOST_RANGE_LIMIT);
    await closeDocument(doc);
  });
});

describe("a page render that gets stuck", () => {
  it("is drawn again from a second open with glyphs as paths, which every later render of the book uses", async () => {
    host.deadlines = { first: 300, fallback: 5000 };
    serve("book.pdf", makePdf([{ width: 600, height: 800 }, { width: 600, height: 800 }]));
    const doc = await openDocument("book.pdf");
    const stuck = vi.spyOn(doc.pdf, "getPage").mockReturnValue(new Promise(() => {}));
    vi.spyOn(console, "warn").mockImplementation(() => {});
    const opensBefore = readsOf("book.pdf").length;

    expect((await renderPage(doc, 0, 100)).height).toBe(100);
    expect(readsOf("book.pdf").length).toBe(opensBefore + 1);
    expect((await renderPage(doc, 1, 100)).height).toBe(100);
    // The stuck open is not asked again, and no third open is made.
    expect(stuck).toHaveBeenCalledTimes(1);
    expect(readsOf("book.pdf").length).toBe(opensBefore + 1);
    await closeDocument(doc);
  });

  it("fails within both deadlines when the second try gets stuck too", async () => {
    host.deadlines = { first: 200, fallback: 300 };
    serve("book.pdf", makePdf([{ width: 600, height: 800 }]));
    const doc = await openDocument("book.pdf");
    vi.spyOn(doc.pdf, "getPage").mockReturnValue(new Promise(() => {}));
    vi.spyOn(console, "warn").mockImplementation(() => {});
    // The second open never gets the file.
    host.trouble = () => "hang";
    const started = performance.now();
    await expect(renderPage(doc, 0, 100)).rejects.toMatchObject({ name: "DeadlinePassed" });
    expect(performance.now() - started).toBeLessThan(2000);
    host.trouble = undefined;
    await closeDocument(doc);
  });
});

describe("a large document that has read more than its budget", () => {
  it("is opened again behind the reader, which goes on rendering the right pages", { timeout: 30000 }, async () => {
    const pages = Array.from({ length: 6 }, (_, i) => ({ width: 100 + i, height: 200, contentPadding: 1.5 * MiB }));
    serve("book.pdf", makePdf(pages));
    host.renewAfter = 2 * MiB;
    const doc = await openDocument("book.pdf");
    const first = doc.pdf;

    const widths = [];
    for (let index = 0; index < pages.length; index += 1) widths.push((await renderPage(doc, index, 200)).width);
    expect(widths).toEqual([100, 101, 102, 103, 104, 105]);
    expect(doc.pdf).not.toBe(first);
    await vi.waitUntil(() => first.loadingTask.destroyed);
    // The replacement read the start of the file again, as an open does.
    expect(readsOf("book.pdf").filter(([offset, length]) => offset === 0 && length === MiB).length).toBeGreaterThanOrEqual(2);
    expect(isDocumentOpen(doc)).toBe(true);
    await closeDocument(doc);
    expect(doc.pdf.loadingTask.destroyed).toBe(true);
  });

  it("keeps its open when the file on disk is no longer the same book", async () => {
    const pages = Array.from({ length: 4 }, () => ({ width: 100, height: 200, contentPadding: 3 * MiB }));
    const book = makePdf(pages);
    serve("book.pdf", book);
    host.renewAfter = 2 * MiB;
    const doc = await openDocument("book.pdf");
    const first = doc.pdf;
    // Same length, one page fewer: an edited copy saved over the book.
    serve("book.pdf", makePdf(pages.slice(1), { exactSize: book.length }));
    await renderPage(doc, 0, 200).catch(() => {});
    await vi.waitUntil(() => readsOf("book.pdf").filter(([offset, length]) => offset === 0 && length === MiB).length === 2);
    await new Promise((resolve) => setTimeout(resolve, 100));
    expect(doc.pdf).toBe(first);
    expect(first.loadingTask.destroyed).toBe(false);
    await closeDocument(doc);
  });
});

describe("a document that loses a range", () => {
  const lost = "네트워크 이름을 더 이상 사용할 수 없습니다. (os error 64)";

  // Page objects lie in the first MiB, the drawing 9 MiB in, the cross-reference table 1 MiB after it.
  const farBook = makePdf([{ width: 600, height: 800 }, { width: 600, height: 800 }], { padding: 9 * MiB, tailPadding: MiB });
  const drawingAt = contentOffset(farBook);
  const coversDrawing = (offset: number, length: number) => offset <= drawingAt && drawingAt < offset + length;

  it("fails the waiting render, logs the range and is opened afresh by the cache", async () => {
    serve("C:\\Books\\far.pdf", farBook);
    const cache = createDocumentCache();
    const doc = await cache.open("C:\\Books\\far.pdf");
    const logged = vi.spyOn(console, "error").mockImplementation(() => {});
    host.trouble = (offset, length) => (coversDrawing(offset, length) ? lost : undefined);

    await expect(renderPage(doc, 0, 100)).rejects.toBe(lost);
    expect(logged).toHaveBeenCalledWith(expect.stringMatching(/^PDF \d+~\d+ 바이트 읽기 실패$/), lost);
    expect(isDocumentOpen(doc)).toBe(false);
    await expect(renderPage(doc, 1, 100)).rejects.toBe(lost);

    host.trouble = undefined;
    serve("c:/books/FAR.pdf", farBook);
    const again = await cache.open("c:/books/FAR.pdf");
    expect(again).not.toBe(doc);
    expect((await renderPage(again, 0, 100)).height).toBe(100);
    await closeDocument(again);
  });

  it("fails a render waiting on a read that never answers once the document is closed", async () => {
    serve("far.pdf", farBook);
    const doc = await openDocument("far.pdf");
    host.trouble = (offset, length) => (coversDrawing(offset, length) ? "hang" : undefined);
    const render = renderPage(doc, 0, 100);
    await vi.waitUntil(() => readsOf("far.pdf").some(([offset, length]) => coversDrawing(offset, length)));
    await closeDocument(doc);
    await expect(render).rejects.toThrow("문서가 닫혔습니다");
  });

  it("drops quietly a read that answers while its document is closing", async () => {
    serve("far.pdf", farBook);
    const doc = await openDocument("far.pdf");
    host.trouble = (offset, length) => (coversDrawing(offset, length) ? "hold" : undefined);
    const render = renderPage(doc, 0, 100);
    await vi.waitUntil(() => host.held.length > 0);
    const unhandled = await unhandledDuring(async () => {
      const closing = closeDocument(doc);
      // Answered after PDF.js has cancelled the request but before it aborts the transport.
      host.held[0]();
      await closing;
      await expect(render).rejects.toThrow("문서가 닫혔습니다");
      await new Promise((resolve) => setTimeout(resolve, 50));
    });
    expect(unhandled).toEqual([]);
  });
});

describe("a book's background open", () => {
  const book = () => makePdf([{ width: 600, height: 800 }, { width: 600, height: 800 }]);

  it("is made only when background work asks, once, and closed with the book", async () => {
    serve("book.pdf", book());
    const doc = await openDocument("book.pdf");
    const readsBefore = readsOf("book.pdf").length;
    await renderPage(doc, 0, 100);
    expect(readsOf("book.pdf")).toHaveLength(readsBefore);

    const background = await backgroundDocument(doc);
    expect(background).not.toBe(doc);
    expect(background.pdf).not.toBe(doc.pdf);
    expect(readsOf("book.pdf")).toHaveLength(readsBefore + 1);
    expect(await backgroundDocument(doc)).toBe(background);
    // Asked of the background open itself, it is that open: no third one.
    expect(await backgroundDocument(background)).toBe(background);
    const text = await pdfTextSource.pageText(doc, 0, new AbortController().signal);
    expect(text.frame).toMatchObject({ width: 600, height: 800 });
    expect(readsOf("book.pdf")).toHaveLength(readsBefore + 1);
    // Another lane is another open, on a worker of its own.
    const other = await backgroundDocument(doc, 1);
    expect([other === background, other === doc]).toEqual([false, false]);
    expect(readsOf("book.pdf")).toHaveLength(readsBefore + 2);

    await closeDocument(doc);
    for (const made of [background, other]) expect([isDocumentOpen(made), made.pdf.loadingTask.destroyed]).toEqual([false, true]);
    // Work coming late after the close opens nothing more.
    expect(await backgroundDocument(doc)).toBe(doc);
    expect(readsOf("book.pdf")).toHaveLength(readsBefore + 2);
  });

  it("is closed when the reader leaves the book and opened again on the next use, the book's open kept", async () => {
    serve("book.pdf", book());
    const doc = await openDocument("book.pdf");
    const first = await backgroundDocument(doc);
    await closeBackground(doc);
    expect([isDocumentOpen(first), isDocumentOpen(doc)]).toEqual([false, true]);
    const second = await backgroundDocument(doc);
    expect(second).not.toBe(first);
    expect(isDocumentOpen(second)).toBe(true);
    await closeDocument(doc);
    expect(isDocumentOpen(second)).toBe(false);
  });

  it("is the book's own open when it cannot be made, and background work goes on there", async () => {
    serve("book.pdf", book());
    const doc = await openDocument("book.pdf");
    host.files.delete("book.pdf");
    const warn = vi.spyOn(console, "warn").mockImplementation(() => {});
    expect(await backgroundDocument(doc)).toBe(doc);
    expect(warn).toHaveBeenCalledTimes(1);
    const text = await pdfTextSource.pageText(doc, 0, new AbortController().signal);
    expect(text.frame).toMatchObject({ width: 600, height: 800 });
    await closeDocument(doc);
  });
});
