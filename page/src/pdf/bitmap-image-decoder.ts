// A stand-in for the standard ImageDecoder where the engine has none, built on
// createImageBitmap, which decodes natively. PDF.js hands its JPEG images to an
// ImageDecoder when one exists and otherwise decodes them in JavaScript, several
// times slower; a rejected decode sends it back to its own decoder.
//
// An image PDF.js says lies on the page itself (a placement; our edit of its
// worker adds it) is decoded straight to the size it covers in the largest
// render in flight (see image-fit.ts): a scan then never travels or gets
// scaled at full size. The decode itself runs where it is given to
// (decode-thread.ts).
import { fittedSize, type PixelSize } from "./image-fit";

/** The types handed to the engine's decoder; PDF.js asks only about JPEG (and BMP, which it also draws without us). */
const SUPPORTED_TYPES = new Set(["image/jpeg"]);

export interface BitmapImageDecoderInit {
  data: BufferSource | ReadableStream<Uint8Array>;
  type: string;
  preferAnimation?: boolean;
  desiredWidth?: number;
  desiredHeight?: number;
  transfer?: ArrayBuffer[];
  /** Where the image lies on the page, with its own pixel size; only for images no other page shares. */
  placement?: ImagePlacement;
}

export interface ImagePlacement {
  /** The transform that maps the image's unit square into PDF units on the page. */
  ctm: ArrayLike<number>;
  frameWidth: number;
  frameHeight: number;
}

export interface BitmapDecodeResult {
  image: ImageBitmap;
  complete: true;
}

/** Decodes encoded bytes of a type to a bitmap; the bytes become the callee's (they may be transferred). */
export type CreateBitmap = (bytes: Uint8Array<ArrayBuffer>, type: string, options: ImageBitmapOptions) => Promise<ImageBitmap>;

/** The engine's own decode, on the calling thread. */
export function engineBitmap(create: (blob: Blob, options: ImageBitmapOptions) => Promise<ImageBitmap>): CreateBitmap {
  return (bytes, type, options) => create(new Blob([bytes], { type }), options);
}

function ownCopy(data: BufferSource): Uint8Array<ArrayBuffer> {
  if (ArrayBuffer.isView(data)) return new Uint8Array(data.buffer.slice(data.byteOffset, data.byteOffset + data.byteLength));
  return new Uint8Array(data.slice(0));
}

/** Device pixels per PDF unit of the largest render in flight; 0 when none is known. */
export type RenderScale = () => number;

/** The size to decode at when it is smaller than the image: PDF.js's own request, else the fitted size. */
export function decodeSize(
  init: Pick<BitmapImageDecoderInit, "desiredWidth" | "desiredHeight" | "placement">,
  scale: number,
): PixelSize | null {
  if (init.desiredWidth && init.desiredHeight) return { width: init.desiredWidth, height: init.desiredHeight };
  const placement = init.placement;
  return placement ? fittedSize(placement.ctm, scale, placement.frameWidth, placement.frameHeight) : null;
}

/**
 * Options of one decode: the file's own pixels without its colour profile, as
 * PDF.js's decoder gives them. (PDF.js blanks any orientation tag before it
 * hands the bytes over.) A fitted decode filters like PDF.js's own halving
 * steps ("medium" averages the image's halves before it samples).
 */
export function bitmapOptions(
  init: Pick<BitmapImageDecoderInit, "desiredWidth" | "desiredHeight" | "placement">,
  scale = 0,
): ImageBitmapOptions {
  const options: ImageBitmapOptions = { colorSpaceConversion: "none" };
  const size = decodeSize(init, scale);
  if (size) {
    options.resizeWidth = size.width;
    options.resizeHeight = size.height;
    options.resizeQuality = init.desiredWidth ? "high" : "medium";
  }
  return options;
}

/** The standard class's shape, as far as decoding one still image goes. */
export function makeBitmapImageDecoder(createBitmap: CreateBitmap, renderScale: RenderScale = () => 0) {
  return class BitmapImageDecoder {
    static isTypeSupported(type: string): Promise<boolean> {
      return Promise.resolve(SUPPORTED_TYPES.has(type));
    }

    readonly type: string;
    readonly complete = true;
    readonly completed: Promise<void> = Promise.resolve();
    #bytes: Uint8Array<ArrayBuffer> | null;
    #size: Pick<BitmapImageDecoderInit, "desiredWidth" | "desiredHeight" | "placement">;

    constructor(init: BitmapImageDecoderInit) {
      if (!init || typeof init.type !== "string") throw new TypeError("ImageDecoder: type is required");
      this.type = init.type;
      // The bytes are copied now, as the standard decoder does, so the caller may reuse its buffer.
      this.#bytes = init.data instanceof ReadableStream ? null : ownCopy(init.data);
      this.#size = { desiredWidth: init.desiredWidth, desiredHeight: init.desiredHeight, placement: init.placement };
    }

    async decode(request?: { frameIndex?: number }): Promise<BitmapDecodeResult> {
      if (!this.#bytes) throw new DOMException("ImageDecoder is closed, was given a stream or has decoded", "InvalidStateError");
      if (!SUPPORTED_TYPES.has(this.type)) throw new DOMException(`Unsupported type ${this.type}`, "NotSupportedError");
      if ((request?.frameIndex ?? 0) !== 0) throw new RangeError("A still image has one frame");
      // The scale is read now, not when PDF.js made the decoder: the render that asked is still in flight.
      const options = bitmapOptions(this.#size, renderScale());
      const fitted = !this.#size.desiredWidth && options.resizeWidth !== undefined;
      // PDF.js decodes an image once: its bytes go with the decode, so that they
      // end up collected where it runs rather than in PDF.js's large heap.
      const bytes = this.#bytes;
      this.#bytes = null;
      const image = await createBitmap(bytes, this.type, options);
      if (fitted) {
        // PDF.js draws an image scaled by its display size: a fitted one is drawn as it is, not halved again.
        Object.defineProperties(image, {
          displayWidth: { value: image.width, configurable: true },
          displayHeight: { value: image.height, configurable: true },
        });
      }
      return { image, complete: true };
    }

    reset(): void {}

    close(): void {
      this.#bytes = null;
    }
  };
}

/** Puts the stand-in on scope unless the engine has a real one. True when it was installed. */
export function installBitmapImageDecoder(
  scope: { ImageDecoder?: unknown; createImageBitmap?: unknown },
  createBitmap?: CreateBitmap,
  renderScale?: RenderScale,
): boolean {
  if (typeof scope.ImageDecoder !== "undefined") return false;
  if (typeof scope.createImageBitmap !== "function") return false;
  const create = createBitmap ?? engineBitmap(scope.createImageBitmap.bind(scope) as typeof createImageBitmap);
  Object.defineProperty(scope, "ImageDecoder", {
    value: makeBitmapImageDecoder(create, renderScale),
    configurable: true,
    writable: true,
  });
  return true;
}
