// JPEG decodes on a thread of their own. The engine decodes encoded bytes only
// from a Blob, and keeps every Blob's bytes in its network process until the
// thread that made the Blob collects it. PDF.js's worker holds hundreds of
// megabytes, so it collects seldom and a scanned book's pages piled up there
// (1.9 MB a page, 55-65 MiB while paging); a thread that holds nothing else
// collects after a few decodes. The encoded bytes move there too, for the same
// reason: garbage in PDF.js's worker waits long for a collection.

import { engineBitmap, type CreateBitmap } from "./bitmap-image-decoder";
import { HostDecodeFailed, rgbaOf, type HostDecode } from "./host-pictures";

export interface DecodeRequest {
  id: number;
  bytes: Uint8Array<ArrayBuffer>;
  type: string;
  options: ImageBitmapOptions;
}

export type DecodeReply = { id: number; bitmap: ImageBitmap } | { id: number; error: string };

/** The engine's decode on the decoding thread: of encoded bytes (a Blob) or of pixels. */
export type CreateImageBitmap = (source: Blob | ImageData, options: ImageBitmapOptions) => Promise<ImageBitmap>;

/** A buffer the host's pictures are spread into RGBA in, kept warm between decodes; taken while in use. */
let spare: ArrayBuffer | undefined;

function takeSpare(): ArrayBuffer | undefined {
  const taken = spare;
  spare = undefined;
  return taken;
}

/** Keeps the larger of the spare and a buffer no longer in use. */
function keepSpare(buffer: ArrayBuffer): void {
  if (!spare || buffer.byteLength > spare.byteLength) spare = buffer;
}

/**
 * A JPEG to be made smaller is decoded by the host when it can (see
 * host-pictures.ts), at the smallest size its decoder scales to that is at least
 * the size asked, and brought to that size here; anything else, or a JPEG the
 * host did not decode, by the engine.
 */
async function decodeRequest(request: DecodeRequest, create: CreateImageBitmap, host: HostDecode | null): Promise<ImageBitmap> {
  const { resizeWidth: width, resizeHeight: height } = request.options;
  let bytes = request.bytes;
  if (host && request.type === "image/jpeg" && width && height) {
    let picture;
    try {
      picture = await host(bytes, width, height);
    } catch (error) {
      if (!(error instanceof HostDecodeFailed)) throw error;
      bytes = error.jpeg;
    }
    if (picture) {
      const options: ImageBitmapOptions = { ...request.options };
      if (picture.width === width && picture.height === height) {
        delete options.resizeWidth;
        delete options.resizeHeight;
        delete options.resizeQuality;
      }
      const rgba = rgbaOf(picture, takeSpare());
      try {
        return await create(new ImageData(rgba, picture.width, picture.height), options);
      } finally {
        keepSpare(rgba.buffer);
      }
    }
  }
  return engineBitmap(create)(bytes, request.type, request.options);
}

/** What the decoding thread does with one request; its reply carries the bitmap to transfer. */
export async function answerDecode(
  request: DecodeRequest,
  create: CreateImageBitmap,
  host: HostDecode | null = null,
): Promise<DecodeReply> {
  try {
    return { id: request.id, bitmap: await decodeRequest(request, create, host) };
  } catch (error) {
    return { id: request.id, error: error instanceof Error ? error.message : String(error) };
  }
}

/** The part of a Worker the caller's side uses. */
export type DecodePort = Pick<Worker, "postMessage" | "addEventListener">;

/**
 * Decodes through the thread that start() makes, started at the first decode.
 * When that thread cannot start or dies, the decodes waiting on it fail (PDF.js
 * then decodes them itself) and later ones run on the calling thread.
 */
export function decodeOnThread(start: () => DecodePort, here: CreateBitmap): CreateBitmap {
  let port: DecodePort | null = null;
  let broken = false;
  let nextId = 0;
  const waiting = new Map<number, { resolve: (bitmap: ImageBitmap) => void; reject: (error: unknown) => void }>();

  const fail = (): void => {
    broken = true;
    port = null;
    for (const { reject } of waiting.values()) reject(new DOMException("The decoding thread stopped", "OperationError"));
    waiting.clear();
  };

  const open = (): DecodePort | null => {
    if (port || broken) return port;
    try {
      const made = start();
      made.addEventListener("message", (event: MessageEvent<DecodeReply>) => {
        const reply = event.data;
        const entry = waiting.get(reply.id);
        if (!entry) return;
        waiting.delete(reply.id);
        if ("bitmap" in reply) entry.resolve(reply.bitmap);
        else entry.reject(new DOMException(reply.error, "EncodingError"));
      });
      made.addEventListener("error", fail);
      made.addEventListener("messageerror", fail);
      port = made;
    } catch {
      broken = true;
    }
    return port;
  };

  return (bytes, type, options) => {
    const thread = open();
    if (!thread) return here(bytes, type, options);
    const id = nextId++;
    return new Promise<ImageBitmap>((resolve, reject) => {
      waiting.set(id, { resolve, reject });
      try {
        thread.postMessage({ id, bytes, type, options } satisfies DecodeRequest, [bytes.buffer]);
      } catch (error) {
        waiting.delete(id);
        reject(error);
      }
    });
  };
}
