// Feeds PDF.js the ranges of a large file through the host's read_range.
import { PDFDataRangeTransport } from "pdfjs-dist";
import { readRange, readRanges } from "../shared/commands";
import { RangeBatcher, type ReadRanges } from "./range-batcher";
import { answerRange, readFully, type ReadRange } from "./range-transport-read";
import type { Windows } from "./binary-data";

/** Reads up to this long are gathered into batches; chunk reads go alone. */
export const SMALL_READ = 65536;

export class RangeTransport extends PDFDataRangeTransport {
  readonly #path: string;
  readonly #read: ReadRange;
  readonly #onFailure: (error: unknown) => void;
  readonly #batcher: RangeBatcher | null;
  #aborted = false;
  #delivered = 0;

  /**
   * onFailure hears of the first range that could not be read: PDF.js has no
   * way to fail one request, so the owner must end the document. Without
   * readMany every read goes alone.
   */
  constructor(
    path: string,
    length: number,
    initialData: Uint8Array,
    onFailure: (error: unknown) => void = () => {},
    read: ReadRange = readRange,
    readMany: ReadRanges | null = readRanges,
  ) {
    super(length, initialData);
    this.#path = path;
    this.#onFailure = onFailure;
    this.#read = read;
    this.#batcher = readMany ? new RangeBatcher(path, readMany, read) : null;
  }

  override requestDataRange(begin: number, end: number): void {
    const read = this.#batcher && end - begin <= SMALL_READ ? this.#batcher.read : this.#read;
    void answerRange(read, this.#path, begin, end, {
      // After abort PDF.js has dropped its readers: a late answer has nowhere to go.
      deliver: (bytes) => {
        if (this.#aborted) return;
        this.#delivered += bytes.length;
        try {
          this.onDataRange(begin, bytes);
        } catch {
          // While a document closes, PDF.js cancels its requests before it
          // aborts the transport, and throws on an answer to a cancelled one.
        }
      },
      fail: (error) => {
        if (!this.#aborted) this.#onFailure(error);
      },
    });
  }

  /**
   * Small windows of the file for the worker's own parsing, read together; the
   * worker keeps none of them in its chunk store, so they are not counted as delivered.
   */
  readonly readWindows = (windows: Windows): Promise<Uint8Array[]> =>
    Promise.all(
      windows.map(([begin, end]) =>
        readFully(this.#batcher && end - begin <= SMALL_READ ? this.#batcher.read : this.#read, this.#path, begin, end),
      ),
    );

  /** Bytes handed to PDF.js after the initial range: what it keeps while the document is open. */
  get bytesDelivered(): number {
    return this.#delivered;
  }

  override abort(): void {
    this.#aborted = true;
  }
}
