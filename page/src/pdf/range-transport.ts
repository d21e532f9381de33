// Feeds PDF.js the ranges of a large file through the host's read_range.
import { PDFDataRangeTransport } from "pdfjs-dist";
import { readRange } from "../shared/commands";
import { answerRange, type ReadRange } from "./range-transport-read";

export class RangeTransport extends PDFDataRangeTransport {
  readonly #path: string;
  readonly #read: ReadRange;
  readonly #onFailure: (error: unknown) => void;
  #aborted = false;
  #delivered = 0;

  /**
   * onFailure hears of the first range that could not be read: PDF.js has no
   * way to fail one request, so the owner must end the document.
   */
  constructor(
    path: string,
    length: number,
    initialData: Uint8Array,
    onFailure: (error: unknown) => void = () => {},
    read: ReadRange = readRange,
  ) {
    super(length, initialData);
    this.#path = path;
    this.#onFailure = onFailure;
    this.#read = read;
  }

  override requestDataRange(begin: number, end: number): void {
    void answerRange(this.#read, this.#path, begin, end, {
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

  /** Bytes handed to PDF.js after the initial range: what it keeps while the document is open. */
  get bytesDelivered(): number {
    return this.#delivered;
  }

  override abort(): void {
    this.#aborted = true;
  }
}
