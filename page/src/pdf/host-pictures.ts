// Pictures the host makes smaller than PDF.js and the engine would: JPEG
// decodes at a reduced size, and Flate images averaged down to their drawn
// size. The host's JPEG decoder scales while it decodes (libjpeg-turbo's M/8
// inverse DCT), which skips most of a large scan's work; the engine's decoder
// always decodes the whole picture and only then resizes it (a 2550 × 3300
// scan: about 130 ms, against 3-8 ms for a quarter of it). A Flate image is
// inflated a row at a time there, where PDF.js holds it and its mask whole
// before it averages them. Only the page can call the host, so a decoding
// thread or a PDF.js worker asks through a port whose other end the page serves.

import type { DecodedPicture, FlateImageCall } from "../shared/commands";

/** The message that hands a PDF.js worker, and from there its decoding thread, the port for JPEG decodes. */
export const HOST_DECODE_PORT = "leafwendHostDecodes";
/**
 * The message that hands a PDF.js worker a port of its own, for what its
 * edited image code asks: a JPEG's pixels, a Flate image averaged.
 */
export const HOST_WORKER_PORT = "leafwendHostWorkerPort";

export interface HostDecodeRequest {
  id: number;
  jpeg: Uint8Array<ArrayBuffer>;
  width: number;
  height: number;
}

export interface HostFlateRequest {
  id: number;
  flate: FlateImageCall;
}

/**
 * A decoded picture, or the reason with the JPEG handed back for the engine's
 * decoder; an averaged image, or the reason.
 */
export type HostPictureReply =
  | { id: number; picture: DecodedPicture }
  | { id: number; error: string; jpeg: Uint8Array<ArrayBuffer> }
  | { id: number; averaged: DecodedPicture }
  | { id: number; error: string };

/** The host commands a port's requests go to. */
export interface HostPictureCommands {
  jpegDecode(jpeg: Uint8Array, width: number, height: number): Promise<DecodedPicture>;
  flateImage(call: FlateImageCall): Promise<DecodedPicture>;
}

type PicturePort = Pick<MessagePort, "postMessage" | "addEventListener" | "start">;

/** The page's side: answers each request with the host command it asks for, moving the bytes both ways. */
export function serveHostPictures(port: PicturePort, commands: HostPictureCommands): void {
  port.addEventListener("message", (event: MessageEvent<HostDecodeRequest | HostFlateRequest>) => {
    const request = event.data;
    const { id } = request;
    if ("flate" in request) {
      commands.flateImage(request.flate).then(
        (averaged) => port.postMessage({ id, averaged } satisfies HostPictureReply, [averaged.pixels.buffer]),
        (error: unknown) => port.postMessage({ id, error: String(error) } satisfies HostPictureReply),
      );
      return;
    }
    const { jpeg, width, height } = request;
    commands.jpegDecode(jpeg, width, height).then(
      (picture) => port.postMessage({ id, picture } satisfies HostPictureReply, [picture.pixels.buffer]),
      (error: unknown) =>
        port.postMessage({ id, error: String(error), jpeg } satisfies HostPictureReply, [jpeg.buffer]),
    );
  });
  port.start();
}

/** What a decoding thread asks: the JPEG at least `width` × `height`; it rejects with the JPEG's bytes. */
export type HostDecode = (jpeg: Uint8Array<ArrayBuffer>, width: number, height: number) => Promise<DecodedPicture>;

/** A failed host decode, holding the JPEG so the engine can decode it instead. */
export class HostDecodeFailed extends Error {
  constructor(
    message: string,
    readonly jpeg: Uint8Array<ArrayBuffer>,
  ) {
    super(message);
  }
}

/**
 * The picture's pixels spread into `into`, RGBA of its size (alpha 255 where
 * the picture has none), a pixel at a time as one little-endian word, as every
 * platform we build for stores them.
 */
export function spreadRgba(picture: DecodedPicture, into: Uint8ClampedArray): void {
  const count = picture.width * picture.height;
  const from = picture.pixels;
  if (picture.channels === 4) {
    into.set(from.subarray(0, count * 4));
    return;
  }
  const words = new Uint32Array(into.buffer, into.byteOffset, count);
  if (picture.channels === 1) for (let i = 0; i < count; i++) words[i] = 0xff000000 | (from[i] * 0x010101);
  else for (let i = 0, j = 0; i < count; i++, j += 3) words[i] = 0xff000000 | (from[j + 2] << 16) | (from[j + 1] << 8) | from[j];
}

/**
 * The picture spread into RGBA, written into `into` when it is large enough (a
 * buffer used again is warm memory; a fresh one costs its page faults, as much
 * again as the decode here); a view of the size needed.
 */
export function rgbaOf(picture: DecodedPicture, into?: ArrayBuffer): Uint8ClampedArray<ArrayBuffer> {
  const count = picture.width * picture.height;
  const buffer = into && into.byteLength >= count * 4 ? into : new ArrayBuffer(count * 4);
  const rgba = new Uint8ClampedArray(buffer, 0, count * 4);
  spreadRgba(picture, rgba);
  return rgba;
}

/** A Flate image as PDF.js's edited image code hands it over: its compressed stream and layout. */
export interface FlateSource {
  bytes: Uint8Array;
  width: number;
  height: number;
  components: number;
  predictor: number;
}

/**
 * The host's call for an image and its mask averaged to `width` × `height`:
 * both streams copied into one body the call can move; null for what the host
 * does not average (an image of other than 1 or 3 components, a mask of more than 1).
 */
export function flateCall(image: FlateSource, mask: FlateSource | null, width: number, height: number): FlateImageCall | null {
  const { components } = image;
  if ((components !== 1 && components !== 3) || (mask && mask.components !== 1)) return null;
  const body = new Uint8Array(image.bytes.length + (mask?.bytes.length ?? 0));
  body.set(image.bytes);
  if (mask) body.set(mask.bytes, image.bytes.length);
  const raster = ({ width, height, predictor }: FlateSource) => ({ width, height, predictor });
  return {
    body,
    image: { ...raster(image), components },
    mask: mask ? { ...raster(mask), from: image.bytes.length } : null,
    width,
    height,
  };
}

/** An averaged Flate image; rejects with the host's reason. */
export type HostFlate = (call: FlateImageCall) => Promise<DecodedPicture>;

/** The asking side of a port. */
export interface HostAsk {
  jpeg: HostDecode;
  flate: HostFlate;
}

/** The asking side of a port: a call's bytes move to the page, and the JPEG's come back when the host refuses it. */
export function askHost(port: PicturePort): HostAsk {
  let nextId = 0;
  const waiting = new Map<number, { resolve: (reply: HostPictureReply) => void }>();
  port.addEventListener("message", (event: MessageEvent<HostPictureReply>) => {
    const reply = event.data;
    waiting.get(reply.id)?.resolve(reply);
    waiting.delete(reply.id);
  });
  port.start();
  const ask = (request: HostDecodeRequest | HostFlateRequest, bytes: Uint8Array<ArrayBuffer>) =>
    new Promise<HostPictureReply>((resolve) => {
      waiting.set(request.id, { resolve });
      try {
        port.postMessage(request, [bytes.buffer]);
      } catch (error) {
        waiting.delete(request.id);
        throw error;
      }
    });
  return {
    jpeg: async (jpeg, width, height) => {
      const reply = await ask({ id: nextId++, jpeg, width, height }, jpeg);
      if ("picture" in reply) return reply.picture;
      if ("jpeg" in reply) throw new HostDecodeFailed(reply.error, reply.jpeg);
      throw new TypeError("unexpected reply to a JPEG decode");
    },
    flate: async (flate) => {
      const reply = await ask({ id: nextId++, flate }, flate.body);
      if ("averaged" in reply) return reply.averaged;
      throw new Error("error" in reply ? reply.error : "unexpected reply to an averaged image");
    },
  };
}

/**
 * The worker-wide functions PDF.js's edited image code calls (HOST_JPEG_HOOK
 * and HOST_FLATE_HOOK in image-fit.ts), asking through the worker's own port
 * once the page has sent it: a JPEG's pixels at a reduced size, or null; and
 * whether a Flate image was averaged into PDF.js's RGBA. They never throw:
 * PDF.js does the work itself when they give nothing.
 */
export function workerHooks(host: () => HostAsk | null) {
  return {
    jpeg: async (jpeg: Uint8Array, width: number, height: number): Promise<DecodedPicture | null> => {
      const ask = host();
      // A copy: PDF.js's bytes are a view of the file it keeps, and the call moves them.
      return ask ? ask.jpeg(new Uint8Array(jpeg), width, height).catch(() => null) : null;
    },
    flate: async (image: FlateSource, mask: FlateSource | null, dest: Uint8ClampedArray, width: number, height: number): Promise<boolean> => {
      const ask = host();
      const call = ask && flateCall(image, mask, width, height);
      if (!ask || !call) return false;
      try {
        spreadRgba(await ask.flate(call), dest);
        return true;
      } catch {
        return false;
      }
    },
  };
}
