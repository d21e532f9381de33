import { afterEach, describe, expect, it, vi } from "vitest";
import { tick } from "../test-support/tick";
import type { ReadRange } from "./range-transport-read";

// Stands in for PDF.js's base class: records what the transport hands back.
vi.mock("pdfjs-dist", () => ({
  PDFDataRangeTransport: class {
    length: number;
    initialData: Uint8Array;
    ranges: [number, Uint8Array][] = [];
    constructor(length: number, initialData: Uint8Array) {
      this.length = length;
      this.initialData = initialData;
    }
    onDataRange(begin: number, chunk: Uint8Array) {
      this.ranges.push([begin, chunk]);
    }
  },
}));
vi.mock("../shared/commands", () => ({ readRange: vi.fn(), readRanges: vi.fn() }));

const { RangeTransport } = await import("./range-transport");

type Recorded = { ranges: [number, Uint8Array][]; length: number; initialData: Uint8Array };

function deferredRead() {
  const pending: { resolve: (bytes: Uint8Array) => void; reject: (error: unknown) => void }[] = [];
  const read = vi.fn<ReadRange>(() => new Promise((resolve, reject) => pending.push({ resolve, reject })));
  return { read, pending };
}

afterEach(() => {
  vi.restoreAllMocks();
});

describe("RangeTransport", () => {
  it("gives length and initial bytes to the base and answers each request at its begin", async () => {
    const { read, pending } = deferredRead();
    const initial = new Uint8Array([1, 2, 3]);
    const transport = new RangeTransport("D:\\책\\큰 책.pdf", 9000000, initial, undefined, read);
    const recorded = transport as unknown as Recorded;
    expect([recorded.length, recorded.initialData]).toEqual([9000000, initial]);

    transport.requestDataRange(1048576, 1572864);
    transport.requestDataRange(2097152, 2621440);
    expect(read.mock.calls).toEqual([
      ["D:\\책\\큰 책.pdf", 1048576, 524288],
      ["D:\\책\\큰 책.pdf", 2097152, 524288],
    ]);
    // Answers go back in the order the reads finish.
    pending[1].resolve(new Uint8Array(524288).fill(2));
    pending[0].resolve(new Uint8Array(524288).fill(1));
    await vi.waitUntil(() => recorded.ranges.length === 2);
    expect(recorded.ranges.map(([begin, bytes]) => [begin, bytes[0]])).toEqual([
      [2097152, 2],
      [1048576, 1],
    ]);
  });

  it("reports a failed read to its owner and, after abort, drops late answers and failures", async () => {
    vi.spyOn(console, "error").mockImplementation(() => {});
    const { read, pending } = deferredRead();
    const onFailure = vi.fn();
    const transport = new RangeTransport("book.pdf", 9000000, new Uint8Array(1), onFailure, read, null);
    const recorded = transport as unknown as Recorded;

    transport.requestDataRange(0, 10);
    transport.requestDataRange(10, 20);
    transport.requestDataRange(20, 30);
    pending[0].reject("읽기 실패");
    await vi.waitUntil(() => onFailure.mock.calls.length === 1);
    expect(onFailure).toHaveBeenCalledWith("읽기 실패");

    transport.abort();
    pending[1].resolve(new Uint8Array(10));
    pending[2].reject("또 실패");
    await tick();
    expect(recorded.ranges).toEqual([]);
    expect(onFailure).toHaveBeenCalledTimes(1);
  });

  it("gathers small reads into one batch and reads chunks alone", async () => {
    const { read, pending } = deferredRead();
    const readMany = vi.fn(async (_path: string, ranges: { offset: number; length: number }[]) =>
      Uint8Array.from(ranges.flatMap((range) => Array.from({ length: range.length }, (_, i) => (range.offset + i) % 251))),
    );
    const transport = new RangeTransport("book.pdf", 9000000, new Uint8Array(1), undefined, read, readMany);
    const recorded = transport as unknown as Recorded;

    transport.requestDataRange(5000000, 5004096);
    transport.requestDataRange(1048576, 1572864);
    transport.requestDataRange(3000000, 3004096);
    expect(read.mock.calls).toEqual([["book.pdf", 1048576, 524288]]);
    await vi.waitUntil(() => recorded.ranges.length === 2);
    expect(readMany.mock.calls).toEqual([
      [
        "book.pdf",
        [
          { offset: 3000000, length: 4096 },
          { offset: 5000000, length: 4096 },
        ],
      ],
    ]);
    expect(recorded.ranges.map(([begin, bytes]) => [begin, bytes.length, bytes[0]])).toEqual([
      [3000000, 4096, 3000000 % 251],
      [5000000, 4096, 5000000 % 251],
    ]);
    pending[0].resolve(new Uint8Array(524288));
    await vi.waitUntil(() => recorded.ranges.length === 3);
  });
});
