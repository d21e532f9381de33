// Small reads asked for together, planned as few host calls: reads that
// overlap or touch become one range, never bridging a gap, and the ranges are
// cut into calls at the host's limits.

/** The most ranges the host answers per read_ranges call. */
export const HOST_BATCH_RANGES = 1024;
/** The most bytes a read_ranges call may ask for in all. */
export const HOST_BATCH_BYTES = 8388608;

export interface BatchLimits {
  ranges: number;
  bytes: number;
}

export const HOST_BATCH_LIMITS: BatchLimits = { ranges: HOST_BATCH_RANGES, bytes: HOST_BATCH_BYTES };

/** Bytes [offset, offset + length) of the file. */
export interface ByteRange {
  offset: number;
  length: number;
}

/** Where one asked-for read lies in its call's answer. */
export interface BatchPart {
  /** Index of the read in the list handed to planBatches. */
  read: number;
  /** Offset of its first byte in the call's answer. */
  at: number;
  length: number;
}

/** One host call: the ranges to ask for, and what each read takes from the answer. */
export interface BatchCall {
  ranges: ByteRange[];
  /** Bytes the answer holds when no range passes the end of the file. */
  bytes: number;
  parts: BatchPart[];
}

/**
 * Plans host calls for reads, each at most `limits.bytes` long. Every call
 * keeps to both limits; reads keep their own bytes even where they overlap.
 */
export function planBatches(reads: readonly ByteRange[], limits: BatchLimits = HOST_BATCH_LIMITS): BatchCall[] {
  const order = reads.map((_, index) => index).sort((a, b) => reads[a].offset - reads[b].offset);
  const calls: BatchCall[] = [];
  let call: BatchCall | null = null;
  let run: ByteRange | null = null;
  for (const index of order) {
    const { offset, length } = reads[index];
    const end = offset + length;
    const runEnd = run ? run.offset + run.length : -1;
    const grown = run ? Math.max(runEnd, end) - run.offset : 0;
    if (call && run && offset <= runEnd && call.bytes - run.length + grown <= limits.bytes) {
      call.bytes += grown - run.length;
      run.length = grown;
    } else {
      if (!call || call.ranges.length >= limits.ranges || call.bytes + length > limits.bytes) {
        call = { ranges: [], bytes: 0, parts: [] };
        calls.push(call);
      }
      run = { offset, length };
      call.ranges.push(run);
      call.bytes += length;
    }
    const runStart = call.bytes - run.length;
    call.parts.push({ read: index, at: runStart + (offset - run.offset), length });
  }
  return calls;
}

/** The answer cut into the reads' own bytes, each a fresh array; null when it is not as long as planned. */
export function splitAnswer(call: BatchCall, answer: Uint8Array): Map<number, Uint8Array> | null {
  if (answer.length !== call.bytes) return null;
  return new Map(call.parts.map((part) => [part.read, answer.slice(part.at, part.at + part.length)]));
}
