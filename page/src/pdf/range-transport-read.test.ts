import { afterEach, describe, expect, it, vi } from "vitest";
import { HOST_RANGE_LIMIT, answerRange, readFully, type ReadRange } from "./range-transport-read";

/** A host over a file whose byte i is i mod 251, answering at most `limit` bytes per call. */
function fakeHost(fileLength: number, limit: number) {
  const read = vi.fn<ReadRange>(async (_path, offset, length) => {
    const end = Math.min(fileLength, offset + Math.min(length, limit));
    const bytes = new Uint8Array(Math.max(0, end - offset));
    for (let i = 0; i < bytes.length; i += 1) bytes[i] = (offset + i) % 251;
    return bytes;
  });
  return read;
}

function isFileSlice(bytes: Uint8Array, begin: number): boolean {
  return bytes.every((value, i) => value === (begin + i) % 251);
}

afterEach(() => {
  vi.restoreAllMocks();
});

describe("readFully", () => {
  it.each([
    { case: "a range within one answer", begin: 100, end: 600, hostLimit: 1000, ourLimit: 1000, calls: [[100, 500]] },
    {
      case: "a range past our limit, in limit-sized steps",
      begin: 10,
      end: 2510,
      hostLimit: 1000,
      ourLimit: 1000,
      calls: [[10, 1000], [1010, 1000], [2010, 500]],
    },
    {
      case: "a host that answers less than asked, asked again from where it stopped",
      begin: 0,
      end: 1000,
      hostLimit: 300,
      ourLimit: 1000,
      calls: [[0, 1000], [300, 700], [600, 400], [900, 100]],
    },
  ])("reads $case", async ({ begin, end, hostLimit, ourLimit, calls }) => {
    const read = fakeHost(10000, hostLimit);
    const bytes = await readFully(read, "book.pdf", begin, end, ourLimit);
    expect(bytes.length).toBe(end - begin);
    expect(isFileSlice(bytes, begin)).toBe(true);
    expect(read.mock.calls.map(([, offset, length]) => [offset, length])).toEqual(calls);
  });

  it("splits a request longer than 32 MiB at the host's limit", async () => {
    const read = vi.fn<ReadRange>(async (_path, _offset, length) => new Uint8Array(Math.min(length, HOST_RANGE_LIMIT)).fill(7));
    const begin = 524288;
    const length = HOST_RANGE_LIMIT + 3 * 524288;
    const bytes = await readFully(read, "book.pdf", begin, begin + length);
    expect(bytes.length).toBe(length);
    expect(bytes[length - 1]).toBe(7);
    expect(read.mock.calls.map(([, offset, size]) => [offset, size])).toEqual([
      [begin, HOST_RANGE_LIMIT],
      [begin + HOST_RANGE_LIMIT, 3 * 524288],
    ]);
  });

  it("fails when the file ends before the range does", async () => {
    const read = fakeHost(1500, 1000);
    await expect(readFully(read, "book.pdf", 200, 2200, 1000)).rejects.toThrow("파일이 1500바이트에서 끝납니다");
  });

  it("passes a host failure on", async () => {
    const read = vi.fn<ReadRange>(async () => {
      throw "액세스가 거부되었습니다. (os error 5)";
    });
    await expect(readFully(read, "book.pdf", 0, 10)).rejects.toBe("액세스가 거부되었습니다. (os error 5)");
  });
});

describe("answerRange", () => {
  it("delivers the bytes of the range", async () => {
    const answer = { deliver: vi.fn(), fail: vi.fn() };
    await answerRange(fakeHost(5000, 1000), "book.pdf", 1000, 3000, answer);
    expect(answer.fail).not.toHaveBeenCalled();
    const [bytes] = answer.deliver.mock.calls[0];
    expect(bytes.length).toBe(2000);
    expect(isFileSlice(bytes, 1000)).toBe(true);
  });

  it("logs a failed read with its range and reports it instead of rejecting", async () => {
    const logged = vi.spyOn(console, "error").mockImplementation(() => {});
    const answer = { deliver: vi.fn(), fail: vi.fn() };
    const failure = "장치가 준비되지 않았습니다. (os error 21)";
    const read = vi.fn<ReadRange>(async () => {
      throw failure;
    });
    await expect(answerRange(read, "book.pdf", 1048576, 1572864, answer)).resolves.toBeUndefined();
    expect(logged).toHaveBeenCalledWith("PDF 1048576~1572864 바이트 읽기 실패", failure);
    expect(answer.fail).toHaveBeenCalledWith(failure);
    expect(answer.deliver).not.toHaveBeenCalled();
  });
});
