// PDF.js's worker, started behind a native JPEG decoder on a thread of its own
// where the engine lacks ImageDecoder, with canvases that draw on the processor
// and with the functions that size bilevel scans and other images to their
// drawn size. PDF.js looks for
// ImageDecoder once, when its worker code first runs, so the stand-in must be
// in place before that code is imported.
import {
  FIT_IMAGE_HOOK,
  fittedSize,
  halvingsTo,
  HOST_FLATE_HOOK,
  HOST_JPEG_HOOK,
  MIN_FIT_PIXELS,
  REDUCE_JPX_HOOK,
  RENDER_SCALE_MESSAGE,
} from "./image-fit";
import { FIT_BILEVEL_HOOK, fitBilevelPixels } from "./bilevel-fit";
import decoderUrl from "./jpeg-decode-worker?worker&url";
import { preferProcessorContexts } from "./processor-contexts";
import { askHost, HOST_DECODE_PORT, HOST_WORKER_PORT, workerHooks, type HostAsk } from "./host-pictures";

if (typeof OffscreenCanvas !== "undefined") preferProcessorContexts(OffscreenCanvas.prototype as never);

/** Pixels per PDF unit of the largest render in flight, as the page last said (see render-scales.ts). */
let renderScale = 0;
/** The port to the host's JPEG decoder (host-pictures.ts), until the decoding thread takes it. */
let hostPort: MessagePort | null = null;
/** What this worker asks the host itself, once the page has sent its port. */
let host: HostAsk | null = null;
// Registered before PDF.js's own listener; PDF.js ignores messages that are not its own.
self.addEventListener("message", (event: MessageEvent) => {
  const data = event.data as Record<string, unknown> | null;
  const scale = data?.[RENDER_SCALE_MESSAGE];
  if (typeof scale === "number") renderScale = scale;
  const port = data?.[HOST_DECODE_PORT];
  if (port instanceof MessagePort) hostPort = port;
  const ownPort = data?.[HOST_WORKER_PORT];
  if (ownPort instanceof MessagePort) host = askHost(ownPort);
});

/** The decoding thread, handed the host's port: the page sends it before any document, so before any decode. */
function startDecodeThread(): Worker {
  const thread = new Worker(decoderUrl, { type: "module" });
  if (hostPort) thread.postMessage({ [HOST_DECODE_PORT]: hostPort }, [hostPort]);
  hostPort = null;
  return thread;
}

/** The size an image of the page is made at for the largest render in flight; null to keep it whole (small, unplaced, or no render). */
const sizeToFit = (width: number, height: number, ctm: number[]) =>
  width * height < MIN_FIT_PIXELS ? null : fittedSize(ctm, renderScale, width, height);

if (typeof (globalThis as { ImageDecoder?: unknown }).ImageDecoder === "undefined") {
  try {
    const [{ engineBitmap, installBitmapImageDecoder }, { decodeOnThread }] = await Promise.all([
      import("./bitmap-image-decoder"),
      import("./decode-thread"),
    ]);
    const here = engineBitmap((blob, options) => createImageBitmap(blob, options));
    const onThread = decodeOnThread(startDecodeThread, here);
    installBitmapImageDecoder(globalThis as never, onThread, () => renderScale);
  } catch {
    // Without it PDF.js decodes in JavaScript: slower, same pictures.
  }
}

// Bilevel scans are shrunk to their drawn size here rather than spread into
// full-size canvases. PDF.js's edited code takes the image data this gives, or
// runs its own whenever it gives nothing; it never throws into PDF.js.
Object.defineProperty(globalThis, FIT_BILEVEL_HOOK, {
  value: (bits: Uint8Array, width: number, height: number, inverted: boolean, ctm: number[], asMask: boolean, interpolate: unknown) => {
    try {
      const size = sizeToFit(width, height, ctm);
      if (!size || typeof OffscreenCanvas === "undefined") return null;
      const pixels = fitBilevelPixels(bits, width, height, inverted, size, asMask);
      const canvas = new OffscreenCanvas(size.width, size.height);
      canvas.getContext("2d")?.putImageData(new ImageData(pixels, size.width, size.height), 0, 0);
      const bitmap = canvas.transferToImageBitmap();
      return { data: null, width: bitmap.width, height: bitmap.height, interpolate, bitmap, fitted: true };
    } catch {
      return null;
    }
  },
});

// Colour and grey images of the page (Flate, JPEG 2000, a JPEG under a soft
// mask) are made at their drawn size by PDF.js's own averaging code instead of
// whole: the size comes from here, the pixels from PDF.js.
Object.defineProperty(globalThis, FIT_IMAGE_HOOK, {
  value: (width: number, height: number, ctm: number[]) => {
    try {
      return sizeToFit(width, height, ctm);
    } catch {
      return null;
    }
  },
});

// A JPEG PDF.js decodes itself (one under a soft mask) and then makes smaller
// by averaging asks the host for its pixels at a reduced size first; a Flate
// image it would inflate whole and then average down (a fitted one, or one
// under a soft mask, with its mask) comes averaged from the host, which
// inflates it a row at a time. Its edited image code does the work itself
// when these give nothing.
const hooks = workerHooks(() => host);
Object.defineProperty(globalThis, HOST_JPEG_HOOK, { value: hooks.jpeg });
Object.defineProperty(globalThis, HOST_FLATE_HOOK, { value: hooks.flate });

// A JPEG 2000 image is decoded at a lower resolution level, which skips the
// finest levels' work, as often as its fit halves both sides: most of the
// decode's time goes on the finest level.
Object.defineProperty(globalThis, REDUCE_JPX_HOOK, {
  value: (width: number, height: number, ctm: number[]) => {
    try {
      const fitted = sizeToFit(width, height, ctm);
      return fitted ? halvingsTo({ width, height }, fitted) : 0;
    } catch {
      return 0;
    }
  },
});

// The full source, not the minified file: the build edits it (worker-edits/pdfjs-worker-patch.ts) and minifies it.
await import("pdfjs-dist/build/pdf.worker.mjs");

export {};
