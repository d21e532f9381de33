import { describe, expect, it, vi } from "vitest";
import { deferred } from "../test-support/deferred";
import { tick } from "../test-support/tick";
import type { ByteRange } from "./range-batch";
import { RangeBatcher, type ReadRanges } from "./range-batcher";
import type { ReadRange } from "./range-transport-read";

const FILE_LENGTH = 100000;
const fileBytes = (offset: number, length: number) => {
  const end = Math.min(FILE_LENGTH, offset + length);
  return Uint8Array.from({ length: Math.max(0, end - offset) }, (_, i) => (offset + i) % 251);
};

function host(batchFails: (ranges: ByteRange[]) => unknown = () => null) {
  const readOne = vi.fn<ReadRange>(async (_path, offset, length) => {
    if (offset >= FILE_LENGTH) throw new Error("이 자리에는 읽을 바이트가 없습니다");
    return fileBytes(offset, length);
  });
  const readMany = vi.fn<ReadRanges>(async (_path, ranges) => {
    const failure = batchFails(ranges);
    if (failure) throw failure;
    const parts = ranges.map((range) => fileBytes(range.offset, range.length));
    const answer = new Uint8Array(parts.reduce((sum, part) => sum + part.length, 0));
    let at = 0;
    for (const part of parts) {
      answer.set(part, at);
      at += part.length;
    }
    return answer;
  });
  return { readOne, readMany };
}

const settle = (promises: Promise<Uint8Array>[]) => Promise.allSettled(promises);

describe("RangeBatcher", () => {
  it("answers reads asked for together with one call, the same bytes a single read gives", async () => {
    const { readOne, readMany } = host();
    const batcher = new RangeBatcher("책.pdf", readMany, readOne);
    const wanted = [
      [90000, 4096],
      [1000, 4096],
      [3000, 4096],
      [50000, 4096],
    ] as const;
    const answers = await Promise.all(wanted.map(([offset, length]) => batcher.read("책.pdf", offset, length)));
    expect(readMany.mock.calls).toEqual([
      [
        "책.pdf",
        [
          { offset: 1000, length: 6096 },
          { offset: 50000, length: 4096 },
          { offset: 90000, length: 4096 },
        ],
      ],
    ]);
    expect(readOne).not.toHaveBeenCalled();
    answers.forEach((bytes, i) => expect(bytes).toEqual(fileBytes(wanted[i][0], wanted[i][1])));
  });

  it("reads a lone read with the single read, and reads asked for later in a call of their own", async () => {
    const { readOne, readMany } = host();
    const batcher = new RangeBatcher("책.pdf", readMany, readOne);
    expect(await batcher.read("책.pdf", 10, 20)).toEqual(fileBytes(10, 20));
    expect(readOne.mock.calls).toEqual([["책.pdf", 10, 20]]);
    await Promise.all([batcher.read("책.pdf", 0, 5), batcher.read("책.pdf", 100, 5)]);
    expect(readMany).toHaveBeenCalledTimes(1);
  });

  it("cuts reads into calls at the limits", async () => {
    const { readOne, readMany } = host();
    const batcher = new RangeBatcher("책.pdf", readMany, readOne, { ranges: 3, bytes: 1000 });
    const reads = Array.from({ length: 7 }, (_, i) => batcher.read("책.pdf", i * 2000, 10));
    const answers = await Promise.all(reads);
    expect(readMany.mock.calls.map(([, ranges]) => ranges.length)).toEqual([3, 3, 1]);
    answers.forEach((bytes, i) => expect(bytes).toEqual(fileBytes(i * 2000, 10)));
  });

  it.each([
    { case: "a failed call", fails: () => new Error("read_ranges 실패") },
    { case: "an answer shorter than asked (the file was cut)", fails: null },
  ])("after $case each read is read alone and answers or fails on its own", async ({ fails }) => {
    vi.spyOn(console, "error").mockImplementation(() => {});
    const { readOne, readMany } = host(fails ?? undefined);
    if (!fails) readMany.mockImplementation(async () => new Uint8Array(3));
    const batcher = new RangeBatcher("책.pdf", readMany, readOne);
    const results = await settle([
      batcher.read("책.pdf", 10, 20),
      batcher.read("책.pdf", 200000, 20),
      batcher.read("책.pdf", 5000, 20),
    ]);
    expect(readMany).toHaveBeenCalledTimes(1);
    expect(readOne.mock.calls.map(([, offset]) => offset).sort((a, b) => a - b)).toEqual([10, 5000, 200000]);
    expect(results.map((result) => result.status)).toEqual(["fulfilled", "rejected", "fulfilled"]);
    expect((results[0] as PromiseFulfilledResult<Uint8Array>).value).toEqual(fileBytes(10, 20));
    expect((results[1] as PromiseRejectedResult).reason).toEqual(new Error("이 자리에는 읽을 바이트가 없습니다"));
  });

  it("sends a lone read at once and gathers the reads that come while a call is out into the next", async () => {
    const { readOne, readMany } = host();
    const first = deferred<Uint8Array>();
    readOne.mockImplementationOnce(() => first.promise);
    const batcher = new RangeBatcher("책.pdf", readMany, readOne);
    const lone = batcher.read("책.pdf", 0, 5);
    await tick();
    expect(readOne.mock.calls).toEqual([["책.pdf", 0, 5]]);
    // Each in a turn of its own, as PDF.js's messages come.
    const later: Promise<Uint8Array>[] = [];
    for (const offset of [300, 200, 400]) {
      later.push(batcher.read("책.pdf", offset, 5));
      await tick();
    }
    expect(readMany).not.toHaveBeenCalled();
    first.resolve(fileBytes(0, 5));
    const answers = await Promise.all([lone, ...later]);
    expect(readMany.mock.calls.map(([, ranges]) => ranges.map((range) => range.offset))).toEqual([[200, 300, 400]]);
    expect(answers).toEqual([fileBytes(0, 5), fileBytes(300, 5), fileBytes(200, 5), fileBytes(400, 5)]);
  });
});
