// @vitest-environment node
// Where the edited worker (PDF.js's Node build) keeps a ranged document's bytes.
import { afterEach, beforeAll, describe, expect, it } from "vitest";
import { installNodePdfWorker } from "../../test-support/node-pdf-worker";
import { makePdf } from "../../test-support/pdf-writer";

type Pdfjs = typeof import("pdfjs-dist");
let pdfjs: Pdfjs;

beforeAll(async () => {
  await installNodePdfWorker();
  pdfjs = (await import("pdfjs-dist/legacy/build/pdf.mjs")) as unknown as Pdfjs;
});

const CHUNK = 65536;
const RealMemory = WebAssembly.Memory;
afterEach(() => {
  WebAssembly.Memory = RealMemory;
});

/** Memories asked for from now on, and those made: by the real constructor, or none when told to fail. */
function recordMemories(fail: boolean): { asked: number; made: WebAssembly.Memory[] } {
  const record = { asked: 0, made: [] as WebAssembly.Memory[] };
  WebAssembly.Memory = class extends RealMemory {
    constructor(descriptor: WebAssembly.MemoryDescriptor) {
      record.asked += 1;
      if (fail) throw new RangeError("WebAssembly.Memory(): could not allocate memory");
      super(descriptor);
      record.made.push(this);
    }
  };
  return record;
}

/** Opens the file through a range transport and reads every page's width; `beforeClose` runs while it is open. */
async function openRanged(file: Uint8Array, beforeClose: () => void = () => {}): Promise<number[]> {
  class Transport extends pdfjs.PDFDataRangeTransport {
    override requestDataRange(begin: number, end: number): void {
      setTimeout(() => this.onDataRange(begin, file.slice(begin, end)));
    }
  }
  const task = pdfjs.getDocument({ range: new Transport(file.length, file.slice(0, CHUNK)), rangeChunkSize: CHUNK, disableAutoFetch: true });
  try {
    const pdf = await task.promise;
    const widths: number[] = [];
    for (let n = 1; n <= pdf.numPages; n += 1) widths.push((await pdf.getPage(n)).view[2]);
    beforeClose();
    return widths;
  } finally {
    await task.destroy();
  }
}

describe("a ranged document's bytes", () => {
  const file = makePdf(
    [
      { width: 100, height: 200 },
      { width: 300, height: 400 },
    ],
    { padding: 5 * CHUNK, tailPadding: 2 * CHUNK },
  );

  it("live in a WebAssembly memory the size of the file", async () => {
    const { made } = recordMemories(false);
    // Counted while the document is open: a closing one adds a memory of its own.
    let sizes: number[] = [];
    expect(await openRanged(file, () => (sizes = made.map((memory) => memory.buffer.byteLength)))).toEqual([100, 300]);
    expect(sizes.filter((size) => size >= file.length && size < file.length + 65536)).toHaveLength(1);
  });

  it("are followed, once the document has closed, by a throwaway memory as large, which prompts their collection", async () => {
    const { made } = recordMemories(false);
    const fileSized = () => made.filter((memory) => memory.buffer.byteLength >= file.length).length;
    const widths = await openRanged(file, () => expect(fileSized()).toBe(1));
    expect(widths).toEqual([100, 300]);
    expect(fileSized()).toBe(2);
  });

  it("live in a plain array when no such memory can be had", async () => {
    const record = recordMemories(true);
    expect(await openRanged(file)).toEqual([100, 300]);
    expect(record.asked).toBeGreaterThan(0);
  });
});
