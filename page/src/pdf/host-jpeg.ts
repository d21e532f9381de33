// JPEG decodes the host does at a reduced size. Its decoder scales while it
// decodes (libjpeg-turbo's M/8 inverse DCT), which skips most of a large
// scan's work; the engine's decoder always decodes the whole picture and only
// then resizes it (a 2550 × 3300 scan: about 130 ms, against 3-8 ms for a
// quarter of it). Only the page can call the host, so a decoding thread asks
// through a port whose other end the page serves.

import type { DecodedPicture } from "../shared/commands";

/** The message that hands a PDF.js worker, and from there its decoding thread, the port. */
export const HOST_DECODE_PORT = "leafwendHostDecodes";

export interface HostDecodeRequest {
  id: number;
  jpeg: Uint8Array<ArrayBuffer>;
  width: number;
  height: number;
}

/** A decoded picture, or the reason with the JPEG handed back for the engine's decoder. */
export type HostDecodeReply =
  | { id: number; picture: DecodedPicture }
  | { id: number; error: string; jpeg: Uint8Array<ArrayBuffer> };

/** The page's side: answers each request with `decode` (the host command), moving the bytes both ways. */
export function serveHostDecodes(
  port: Pick<MessagePort, "postMessage" | "addEventListener" | "start">,
  decode: (jpeg: Uint8Array, width: number, height: number) => Promise<DecodedPicture>,
): void {
  port.addEventListener("message", (event: MessageEvent<HostDecodeRequest>) => {
    const { id, jpeg, width, height } = event.data;
    decode(jpeg, width, height).then(
      (picture) => port.postMessage({ id, picture } satisfies HostDecodeReply, [picture.pixels.buffer]),
      (error: unknown) =>
        port.postMessage({ id, error: String(error), jpeg } satisfies HostDecodeReply, [jpeg.buffer]),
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
 * The picture's pixels spread into RGBA (alpha 255), written into `into` when
 * it is large enough (a buffer used again is warm memory; a fresh one costs its
 * page faults, as much again as the decode here); a view of the size needed.
 * Written a pixel at a time as one little-endian word, as every platform we
 * build for stores them.
 */
export function rgbaOf(picture: DecodedPicture, into?: ArrayBuffer): Uint8ClampedArray<ArrayBuffer> {
  const count = picture.width * picture.height;
  const buffer = into && into.byteLength >= count * 4 ? into : new ArrayBuffer(count * 4);
  const words = new Uint32Array(buffer, 0, count);
  const from = picture.pixels;
  if (picture.channels === 1) for (let i = 0; i < count; i++) words[i] = 0xff000000 | (from[i] * 0x010101);
  else for (let i = 0, j = 0; i < count; i++, j += 3) words[i] = 0xff000000 | (from[j + 2] << 16) | (from[j + 1] << 8) | from[j];
  return new Uint8ClampedArray(buffer, 0, count * 4);
}

/** The decoding thread's side of the port: the JPEG's bytes move to the page and come back on failure. */
export function askHost(port: Pick<MessagePort, "postMessage" | "addEventListener" | "start">): HostDecode {
  let nextId = 0;
  const waiting = new Map<number, { resolve: (picture: DecodedPicture) => void; reject: (error: unknown) => void }>();
  port.addEventListener("message", (event: MessageEvent<HostDecodeReply>) => {
    const reply = event.data;
    const entry = waiting.get(reply.id);
    if (!entry) return;
    waiting.delete(reply.id);
    if ("picture" in reply) entry.resolve(reply.picture);
    else entry.reject(new HostDecodeFailed(reply.error, reply.jpeg));
  });
  port.start();
  return (jpeg, width, height) =>
    new Promise<DecodedPicture>((resolve, reject) => {
      const id = nextId++;
      waiting.set(id, { resolve, reject });
      port.postMessage({ id, jpeg, width, height } satisfies HostDecodeRequest, [jpeg.buffer]);
    });
}
