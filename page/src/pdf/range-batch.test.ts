import { describe, expect, it } from "vitest";
import { planBatches, splitAnswer, type BatchCall, type ByteRange } from "./range-batch";

/** Byte i of the fake file is i mod 251. */
const fileBytes = (offset: number, length: number) =>
  Uint8Array.from({ length }, (_, i) => (offset + i) % 251);

/** What a host answers for a call: the ranges' bytes one after another. */
function answerOf(call: BatchCall): Uint8Array {
  const answer = new Uint8Array(call.ranges.reduce((sum, range) => sum + range.length, 0));
  let at = 0;
  for (const range of call.ranges) {
    answer.set(fileBytes(range.offset, range.length), at);
    at += range.length;
  }
  return answer;
}

const r = (offset: number, length: number): ByteRange => ({ offset, length });

describe("planBatches", () => {
  it.each([
    {
      case: "far-apart reads in one call, in file order",
      reads: [r(9000, 10), r(100, 10), r(5000, 10)],
      limits: { ranges: 10, bytes: 1000 },
      calls: [[r(100, 10), r(5000, 10), r(9000, 10)]],
    },
    {
      case: "overlapping and touching reads merged, a gap of one byte not bridged",
      reads: [r(100, 50), r(120, 50), r(170, 10), r(181, 5), r(100, 50)],
      limits: { ranges: 10, bytes: 1000 },
      calls: [[r(100, 80), r(181, 5)]],
    },
    {
      case: "a read inside another adds nothing",
      reads: [r(0, 100), r(10, 5)],
      limits: { ranges: 10, bytes: 1000 },
      calls: [[r(0, 100)]],
    },
    {
      case: "split at the range count",
      reads: [r(0, 1), r(10, 1), r(20, 1), r(30, 1), r(40, 1)],
      limits: { ranges: 2, bytes: 1000 },
      calls: [[r(0, 1), r(10, 1)], [r(20, 1), r(30, 1)], [r(40, 1)]],
    },
    {
      case: "split at the byte limit, which a call may fill exactly",
      reads: [r(0, 40), r(100, 60), r(200, 1), r(300, 100)],
      limits: { ranges: 10, bytes: 100 },
      calls: [[r(0, 40), r(100, 60)], [r(200, 1)], [r(300, 100)]],
    },
    {
      case: "a merge that would pass the byte limit starts a new range instead",
      reads: [r(0, 60), r(50, 60)],
      limits: { ranges: 10, bytes: 100 },
      calls: [[r(0, 60)], [r(50, 60)]],
    },
  ])("$case", ({ reads, limits, calls }) => {
    const planned = planBatches(reads, limits);
    expect(planned.map((call) => call.ranges)).toEqual(calls);
    for (const call of planned) {
      expect(call.ranges.length).toBeLessThanOrEqual(limits.ranges);
      expect(call.bytes).toBeLessThanOrEqual(limits.bytes);
    }
    // Every read is answered exactly once, with the bytes a single read gives.
    const answered = new Map<number, Uint8Array>();
    for (const call of planned) {
      for (const [read, bytes] of splitAnswer(call, answerOf(call)) ?? []) {
        expect(answered.has(read)).toBe(false);
        answered.set(read, bytes);
      }
    }
    expect([...answered.keys()].sort((a, b) => a - b)).toEqual(reads.map((_, i) => i));
    for (const [read, bytes] of answered) expect(bytes).toEqual(fileBytes(reads[read].offset, reads[read].length));
  });

  it("answers nothing for an answer of another length (a file cut short meanwhile)", () => {
    const [call] = planBatches([r(0, 10), r(100, 10)]);
    expect(splitAnswer(call, answerOf(call).subarray(0, 15))).toBeNull();
    expect(splitAnswer(call, new Uint8Array(21))).toBeNull();
  });
});
