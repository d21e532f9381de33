// A stand-in for the standard ImageDecoder where the engine has none, built on
// createImageBitmap, which decodes natively. PDF.js hands its JPEG images to an
// ImageDecoder when one exists and otherwise decodes them in JavaScript, several
// times slower; a rejected decode sends it back to its own decoder.

/** The types handed to the engine's decoder; PDF.js asks only about JPEG (and BMP, which it also draws without us). */
const SUPPORTED_TYPES = new Set(["image/jpeg"]);

export interface BitmapImageDecoderInit {
  data: BufferSource | ReadableStream<Uint8Array>;
  type: string;
  preferAnimation?: boolean;
  desiredWidth?: number;
  desiredHeight?: number;
  transfer?: ArrayBuffer[];
}

export interface BitmapDecodeResult {
  image: ImageBitmap;
  complete: true;
}

export type CreateBitmap = (blob: Blob, options: ImageBitmapOptions) => Promise<ImageBitmap>;

/**
 * Options of one decode: the file's own pixels without its colour profile, as
 * PDF.js's decoder gives them. (PDF.js blanks any orientation tag before it
 * hands the bytes over.)
 */
export function bitmapOptions(init: Pick<BitmapImageDecoderInit, "desiredWidth" | "desiredHeight">): ImageBitmapOptions {
  const options: ImageBitmapOptions = { colorSpaceConversion: "none" };
  if (init.desiredWidth && init.desiredHeight) {
    options.resizeWidth = init.desiredWidth;
    options.resizeHeight = init.desiredHeight;
    options.resizeQuality = "high";
  }
  return options;
}

/** The standard class's shape, as far as decoding one still image goes. */
export function makeBitmapImageDecoder(createBitmap: CreateBitmap) {
  return class BitmapImageDecoder {
    static isTypeSupported(type: string): Promise<boolean> {
      return Promise.resolve(SUPPORTED_TYPES.has(type));
    }

    readonly type: string;
    readonly complete = true;
    readonly completed: Promise<void> = Promise.resolve();
    #blob: Blob | null;
    #options: ImageBitmapOptions;

    constructor(init: BitmapImageDecoderInit) {
      if (!init || typeof init.type !== "string") throw new TypeError("ImageDecoder: type is required");
      this.type = init.type;
      // The bytes are copied now, as the standard decoder does, so the caller may reuse its buffer.
      this.#blob = init.data instanceof ReadableStream ? null : new Blob([init.data], { type: init.type });
      this.#options = bitmapOptions(init);
    }

    async decode(options?: { frameIndex?: number }): Promise<BitmapDecodeResult> {
      if (!this.#blob) throw new DOMException("ImageDecoder is closed or was given a stream", "InvalidStateError");
      if (!SUPPORTED_TYPES.has(this.type)) throw new DOMException(`Unsupported type ${this.type}`, "NotSupportedError");
      if ((options?.frameIndex ?? 0) !== 0) throw new RangeError("A still image has one frame");
      const image = await createBitmap(this.#blob, this.#options);
      return { image, complete: true };
    }

    reset(): void {}

    close(): void {
      this.#blob = null;
    }
  };
}

/** Puts the stand-in on scope unless the engine has a real one. True when it was installed. */
export function installBitmapImageDecoder(
  scope: { ImageDecoder?: unknown; createImageBitmap?: unknown },
  createBitmap?: CreateBitmap,
): boolean {
  if (typeof scope.ImageDecoder !== "undefined") return false;
  const create = createBitmap ?? (scope.createImageBitmap as CreateBitmap | undefined)?.bind(scope);
  if (typeof create !== "function") return false;
  Object.defineProperty(scope, "ImageDecoder", {
    value: makeBitmapImageDecoder(create),
    configurable: true,
    writable: true,
  });
  return true;
}
