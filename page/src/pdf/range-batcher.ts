// Gathers the small reads PDF.js asks for at once (the page-tree nodes of a
// large book: hundreds of windows of a few KiB, far apart) and reads them with
// a few read_ranges calls instead of one round trip each. A call that fails
// sends each of its reads to the single read, which answers or fails it alone.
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
  #scheduled = false;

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
      // The reads of one walk arrive as separate messages from PDF.js's
      // worker: gather what came before the next turn of the event loop.
      if (!this.#scheduled) {
        this.#scheduled = true;
        setTimeout(() => this.#flush(), 0);
      }
    });

  #flush(): void {
    this.#scheduled = false;
    const waiting = this.#waiting;
    this.#waiting = [];
    if (waiting.length === 1) {
      this.#alone(waiting[0]);
      return;
    }
    for (const call of planBatches(waiting, this.#limits)) {
      this.#readMany(this.#path, call.ranges).then(
        (answer) => {
          const parts = splitAnswer(call, answer);
          for (const part of call.parts) {
            const bytes = parts?.get(part.read);
            if (bytes) waiting[part.read].resolve(bytes);
            else this.#alone(waiting[part.read]);
          }
        },
        () => {
          for (const part of call.parts) this.#alone(waiting[part.read]);
        },
      );
    }
  }

  #alone(read: Waiting): void {
    this.#readOne(this.#path, read.offset, read.length).then(read.resolve, read.reject);
  }
}
