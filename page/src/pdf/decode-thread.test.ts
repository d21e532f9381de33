import { afterEach, describe, expect, it, vi } from "vitest";
import type { CreateBitmap } from "./bitmap-image-decoder";
import { answerDecode, decodeOnThread, type DecodeReply, type DecodeRequest } from "./decode-thread";
import { HostDecodeFailed, type HostDecode } from "./host-pictures";
import type { DecodedPicture } from "../shared/commands";

const bitmap = (width: number) => ({ width, height: 1 }) as unknown as ImageBitmap;
const BYTES = new Uint8Array([0xff, 0xd8, 7, 0xff, 0xd9]);

/** A decoding thread that answers only when the test says so. */
class FakeThread extends EventTarget {
  readonly requests: DecodeRequest[] = [];
  readonly transfers: Transferable[][] = [];
  postMessage(request: DecodeRequest, transfer: Transferable[] = []): void {
    this.requests.push(request);
    this.transfers.push(transfer);
  }
  reply(reply: DecodeReply): void {
    this.dispatchEvent(new MessageEvent("message", { data: reply }));
  }
}

function setUp(start: () => FakeThread = () => new FakeThread()) {
  const here = vi.fn<CreateBitmap>(async () => bitmap(99));
  const started: FakeThread[] = [];
  const decode = decodeOnThread(() => {
    const thread = start();
    started.push(thread);
    return thread as unknown as Worker;
  }, here);
  return { decode, here, started };
}

describe("decodes on a thread of their own", () => {
  it("starts the thread at the first decode and matches each reply to its request", async () => {
    const { decode, here, started } = setUp();
    expect(started).toHaveLength(0);
    const bytes = BYTES.slice();
    const first = decode(bytes, "image/jpeg", { resizeWidth: 10 });
    const second = decode(BYTES.slice(), "image/jpeg", {});
    expect(started).toHaveLength(1);
    const [a, b] = started[0].requests;
    expect(a).toMatchObject({ bytes: BYTES, type: "image/jpeg", options: { resizeWidth: 10 } });
    // The bytes move to the thread rather than being copied.
    expect(started[0].transfers[0]).toEqual([bytes.buffer]);
    // Out of order, and a stray id is ignored.
    started[0].reply({ id: 999, bitmap: bitmap(5) });
    started[0].reply({ id: b.id, error: "bad image" });
    started[0].reply({ id: a.id, bitmap: bitmap(1) });
    await expect(first).resolves.toMatchObject({ width: 1 });
    await expect(second).rejects.toThrow("bad image");
    expect(here).not.toHaveBeenCalled();
  });

  it("fails the decodes waiting on a thread that stops, and decodes later ones where it is called", async () => {
    const { decode, here, started } = setUp();
    const waiting = decode(BYTES, "image/jpeg", {});
    started[0].dispatchEvent(new Event("error"));
    await expect(waiting).rejects.toThrow(/stopped/);
    await expect(decode(BYTES, "image/jpeg", {})).resolves.toMatchObject({ width: 99 });
    expect(here).toHaveBeenCalledTimes(1);
    expect(started).toHaveLength(1);
  });

  it("decodes where it is called when no thread can start", async () => {
    const { decode, here } = setUp(() => {
      throw new Error("no workers here");
    });
    await expect(decode(BYTES, "image/jpeg", {})).resolves.toMatchObject({ width: 99 });
    await expect(decode(BYTES, "image/jpeg", {})).resolves.toMatchObject({ width: 99 });
    expect(here).toHaveBeenCalledTimes(2);
  });
});

describe("the decoding thread's answer", () => {
  it("decodes the bytes as a Blob of their type", async () => {
    const create = vi.fn(async (blob: Blob | ImageData, _options: ImageBitmapOptions) => bitmap((blob as Blob).size));
    const reply = await answerDecode({ id: 3, bytes: BYTES, type: "image/jpeg", options: { resizeHeight: 4 } }, create);
    expect(reply).toEqual({ id: 3, bitmap: bitmap(BYTES.length) });
    const [blob, options] = create.mock.calls[0] as [Blob, ImageBitmapOptions];
    expect(blob.type).toBe("image/jpeg");
    expect(new Uint8Array(await blob.arrayBuffer())).toEqual(BYTES);
    expect(options).toEqual({ resizeHeight: 4 });
  });

  it("answers an engine failure with its message", async () => {
    const reply = await answerDecode({ id: 4, bytes: BYTES, type: "image/jpeg", options: {} }, () =>
      Promise.reject(new DOMException("The source image could not be decoded.", "InvalidStateError")),
    );
    expect(reply).toEqual({ id: 4, error: "The source image could not be decoded." });
  });
});

describe("a JPEG made smaller on the decoding thread", () => {
  /** Stands in for the engine's ImageData, which Node lacks. */
  class FakeImageData {
    constructor(
      readonly data: Uint8ClampedArray,
      readonly width: number,
      readonly height: number,
    ) {}
  }
  afterEach(() => vi.unstubAllGlobals());

  /** A grey picture, each pixel its index. */
  const picture = (width: number, height: number): DecodedPicture => ({
    width,
    height,
    channels: 1,
    pixels: Uint8Array.from({ length: width * height }, (_, i) => i & 0xff),
  });
  const fitted = { colorSpaceConversion: "none", resizeWidth: 40, resizeHeight: 30, resizeQuality: "medium" } as const;

  it.each([
    ["at the size asked: drawn as it is", picture(40, 30), {}],
    ["at a larger step of the decoder: brought to the size asked", picture(50, 38), fitted],
  ])("is decoded by the host %s", async (_, decoded, resize) => {
    vi.stubGlobal("ImageData", FakeImageData);
    const host = vi.fn<HostDecode>(async () => decoded);
    const create = vi.fn(async (_source: Blob | ImageData, _options: ImageBitmapOptions) => bitmap(7));
    const bytes = BYTES.slice();
    const reply = await answerDecode({ id: 1, bytes, type: "image/jpeg", options: fitted }, create, host);
    expect(reply).toEqual({ id: 1, bitmap: bitmap(7) });
    expect(host).toHaveBeenCalledWith(bytes, 40, 30);
    const [source, options] = create.mock.calls[0] as [FakeImageData, ImageBitmapOptions];
    expect([source.width, source.height]).toEqual([decoded.width, decoded.height]);
    // Spread into RGBA: pixel 5 is grey 5.
    expect(Array.from(source.data.subarray(20, 24))).toEqual([5, 5, 5, 255]);
    expect(options).toEqual({ colorSpaceConversion: "none", ...resize });
  });

  it("spreads one picture after another into the same buffer, and a larger one into a new one", async () => {
    vi.stubGlobal("ImageData", FakeImageData);
    const sizes = [picture(40, 30), picture(40, 30), picture(80, 60)];
    const host = vi.fn<HostDecode>(async () => sizes.shift()!);
    const create = vi.fn(async (_source: Blob | ImageData, _options: ImageBitmapOptions) => bitmap(7));
    for (let id = 0; id < 3; id++) await answerDecode({ id, bytes: BYTES.slice(), type: "image/jpeg", options: fitted }, create, host);
    const buffers = create.mock.calls.map(([source]) => (source as unknown as FakeImageData).data.buffer);
    expect(buffers[1]).toBe(buffers[0]);
    expect(buffers[2]).not.toBe(buffers[0]);
    expect(buffers[2].byteLength).toBe(80 * 60 * 4);
  });

  it("goes to the engine with the bytes the host handed back when the host cannot decode it", async () => {
    const handedBack = BYTES.slice();
    const host = vi.fn<HostDecode>(async () => Promise.reject(new HostDecodeFailed("CMYK", handedBack)));
    const create = vi.fn(async (blob: Blob | ImageData, _options: ImageBitmapOptions) => bitmap((blob as Blob).size));
    const reply = await answerDecode({ id: 2, bytes: new Uint8Array(0), type: "image/jpeg", options: fitted }, create, host);
    expect(reply).toEqual({ id: 2, bitmap: bitmap(BYTES.length) });
    const [blob, options] = create.mock.calls[0] as [Blob, ImageBitmapOptions];
    expect(new Uint8Array(await blob.arrayBuffer())).toEqual(BYTES);
    expect(options).toEqual(fitted);
  });

  it.each([
    ["a JPEG decoded whole", "image/jpeg", { colorSpaceConversion: "none" } as ImageBitmapOptions],
    ["another type", "image/bmp", fitted],
  ])("leaves %s to the engine", async (_, type, options) => {
    const host = vi.fn<HostDecode>();
    const create = vi.fn(async (_source: Blob | ImageData, _options: ImageBitmapOptions) => bitmap(3));
    await expect(answerDecode({ id: 5, bytes: BYTES.slice(), type, options }, create, host)).resolves.toEqual({ id: 5, bitmap: bitmap(3) });
    expect(host).not.toHaveBeenCalled();
    expect(create.mock.calls[0][0]).toBeInstanceOf(Blob);
  });
});
