// Reading one range PDF.js asked for, in full, through the host.

/** The most bytes the host answers per read_range call. */
export const HOST_RANGE_LIMIT = 33554432;

export type ReadRange = (path: string, offset: number, length: number) => Promise<Uint8Array>;

/**
 * Reads bytes [begin, end) of a file. The host cuts each answer at its limit,
 * so reading goes on from wherever an answer ended; an empty answer before the
 * end means the file is shorter than PDF.js was told, which is an error.
 */
export async function readFully(
  read: ReadRange,
  path: string,
  begin: number,
  end: number,
  limit = HOST_RANGE_LIMIT,
): Promise<Uint8Array> {
  const length = Math.max(0, end - begin);
  const first = await read(path, begin, Math.min(limit, length));
  if (first.length >= length) return first.length === length ? first : first.subarray(0, length);

  const whole = new Uint8Array(length);
  let filled = 0;
  let part = first;
  for (;;) {
    if (part.length === 0) throw new Error(`파일이 ${begin + filled}바이트에서 끝납니다`);
    const taken = Math.min(part.length, length - filled);
    whole.set(part.subarray(0, taken), filled);
    filled += taken;
    if (filled === length) return whole;
    part = await read(path, begin + filled, Math.min(limit, length - filled));
  }
}

export interface RangeAnswer {
  deliver(bytes: Uint8Array): void;
  fail(error: unknown): void;
}

/** Answers one range request: the bytes, or a logged failure. Never rejects because of the read. */
export async function answerRange(
  read: ReadRange,
  path: string,
  begin: number,
  end: number,
  answer: RangeAnswer,
): Promise<void> {
  let bytes: Uint8Array;
  try {
    bytes = await readFully(read, path, begin, end);
  } catch (error) {
    console.error(`PDF ${begin}~${end} 바이트 읽기 실패`, error);
    answer.fail(error);
    return;
  }
  answer.deliver(bytes);
}
