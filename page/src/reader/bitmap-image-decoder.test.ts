import { describe, expect, it, vi } from "vitest";
import { bitmapOptions, installBitmapImageDecoder, makeBitmapImageDecoder, type CreateBitmap } from "./bitmap-image-decoder";

const JPEG = new Uint8Array([0xff, 0xd8, 0xff, 0xe0, 1, 2, 3, 0xff, 0xd9]);

function fakeEngine() {
  const made: { blob: Blob; options: ImageBitmapOptions }[] = [];
  const createBitmap = vi.fn<CreateBitmap>(async (blob, options) => {
    made.push({ blob, options });
    return { width: 8, height: 8, close() {} } as unknown as ImageBitmap;
  });
  return { createBitmap, made };
}

describe("the ImageDecoder stand-in", () => {
  it("decodes JPEG bytes through the engine, as they were when it was made", async () => {
    const { createBitmap, made } = fakeEngine();
    const Decoder = makeBitmapImageDecoder(createBitmap);
    const bytes = JPEG.slice();
    // PDF.js hands over a view into a larger buffer.
    const outer = new Uint8Array(bytes.length + 4);
    outer.set(bytes, 2);
    const decoder = new Decoder({ data: outer.subarray(2, 2 + bytes.length), type: "image/jpeg", preferAnimation: false });
    outer.fill(0);
    const result = await decoder.decode();
    expect(result.complete).toBe(true);
    expect(result.image.width).toBe(8);
    expect(made).toHaveLength(1);
    expect(made[0].blob.type).toBe("image/jpeg");
    expect(new Uint8Array(await made[0].blob.arrayBuffer())).toEqual(bytes);
  });

  it.each([
    ["a closed decoder", { type: "image/jpeg" }, true, /closed/],
    ["an unsupported type", { type: "image/png" }, false, /Unsupported/],
  ])("rejects %s, so PDF.js falls back to its own decoder", async (_name, init, close, message) => {
    const { createBitmap } = fakeEngine();
    const Decoder = makeBitmapImageDecoder(createBitmap);
    const decoder = new Decoder({ data: JPEG, ...init });
    if (close) decoder.close();
    await expect(decoder.decode()).rejects.toThrow(message);
    expect(createBitmap).not.toHaveBeenCalled();
  });

  it("passes an engine failure on as a rejection", async () => {
    const Decoder = makeBitmapImageDecoder(() => Promise.reject(new DOMException("bad image", "InvalidStateError")));
    await expect(new Decoder({ data: JPEG, type: "image/jpeg" }).decode()).rejects.toThrow("bad image");
  });

  it("says it supports JPEG only", async () => {
    const Decoder = makeBitmapImageDecoder(fakeEngine().createBitmap);
    expect(await Decoder.isTypeSupported("image/jpeg")).toBe(true);
    expect(await Decoder.isTypeSupported("image/bmp")).toBe(false);
    expect(await Decoder.isTypeSupported("image/png")).toBe(false);
  });

  it("keeps the file's own colours and resizes only when asked", () => {
    expect(bitmapOptions({})).toEqual({ colorSpaceConversion: "none" });
    expect(bitmapOptions({ desiredWidth: 620, desiredHeight: 877 })).toEqual({
      colorSpaceConversion: "none",
      resizeWidth: 620,
      resizeHeight: 877,
      resizeQuality: "high",
    });
  });
});

describe("installBitmapImageDecoder", () => {
  it("installs where the engine has no ImageDecoder and createImageBitmap exists", () => {
    const { createBitmap } = fakeEngine();
    const scope: { ImageDecoder?: unknown; createImageBitmap?: unknown } = { createImageBitmap: createBitmap };
    expect(installBitmapImageDecoder(scope)).toBe(true);
    expect(typeof scope.ImageDecoder).toBe("function");
  });

  it.each([
    ["a real ImageDecoder exists", { ImageDecoder: class {}, createImageBitmap: () => {} }],
    ["there is no createImageBitmap", {}],
  ])("leaves the scope alone when %s", (_name, scope: { ImageDecoder?: unknown; createImageBitmap?: unknown }) => {
    const before = scope.ImageDecoder;
    expect(installBitmapImageDecoder(scope)).toBe(false);
    expect(scope.ImageDecoder).toBe(before);
  });
});
