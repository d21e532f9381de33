// Gathers the small reads PDF.js asks for at once (the page-tree nodes of a
// large book: hundreds of windows of a few KiB, far apart) and reads them with
// a few read_ranges calls instead of one round trip each. They come as one
// message each from PDF.js's worker, so no timer can tell when they end: while
// a call is out, the reads that come wait and go together in the next, and a
// lone read goes at once. A call that fails sends each of its reads to the
// single read, which answers or fails it alone.
import type { ReadRange } from "./range-transport-read";
import { HOST_BATCH_LIMITS, planBatches, splitAnswer, type BatchLimits, type ByteRange } from "./range-batch";

/** Reads several ranges of a file in one call: their bytes one after another, each cut at the end of the file. */
export type ReadRanges = (path: string, ranges: ByteRange[]) => Promise<Uint8Array>;

interface Waiting extends ByteRange {
  resolve(bytes: Uint8Array): void;
  reject(error: unknown): void;
}

export class RangeBatcher {
  readonly #path: string;
  readonly #readMany: ReadRanges;
  readonly #readOne: ReadRange;
  readonly #limits: BatchLimits;
  #waiting: Waiting[] = [];
  #sending = false;

  constructor(path: string, readMany: ReadRanges, readOne: ReadRange, limits: BatchLimits = HOST_BATCH_LIMITS) {
    this.#path = path;
    this.#readMany = readMany;
    this.#readOne = readOne;
    this.#limits = limits;
  }

  /** A ReadRange of the batcher's file (the path is its own); at most the byte limit long. */
  readonly read: ReadRange = (_path, offset, length) =>
    new Promise((resolve, reject) => {
      this.#waiting.push({ offset, length, resolve, reject });
      if (this.#sending) return;
      this.#sending = true;
      // Reads asked for in the same turn go together.
      queueMicrotask(() => void this.#send());
    });

  async #send(): Promise<void> {
    while (this.#waiting.length > 0) {
      const waiting = this.#waiting;
      this.#waiting = [];
      await (waiting.length === 1 ? this.#alone(waiting[0]) : Promise.all(this.#batches(waiting)));
    }
    this.#sending = false;
  }

  #batches(waiting: Waiting[]): Promise<unknown>[] {
    return planBatches(waiting, this.#limits).map((call) =>
      this.#readMany(this.#path, call.ranges).then(
        (answer) => {
          const parts = splitAnswer(call, answer);
          for (const part of call.parts) {
            const bytes = parts?.get(part.read);
            if (bytes) waiting[part.read].resolve(bytes);
            else void this.#alone(waiting[part.read]);
          }
        },
        () => {
          for (const part of call.parts) void this.#alone(waiting[part.read]);
        },
      ),
    );
  }

  #alone(read: Waiting): Promise<void> {
    return this.#readOne(this.#path, read.offset, read.length).then(read.resolve, read.reject);
  }
}
