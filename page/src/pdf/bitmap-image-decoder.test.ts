import { describe, expect, it, vi } from "vitest";
import { bitmapOptions, installBitmapImageDecoder, makeBitmapImageDecoder, type CreateBitmap } from "./bitmap-image-decoder";

const JPEG = new Uint8Array([0xff, 0xd8, 0xff, 0xe0, 1, 2, 3, 0xff, 0xd9]);

function fakeEngine() {
  const made: { bytes: Uint8Array; type: string; options: ImageBitmapOptions }[] = [];
  const createBitmap = vi.fn<CreateBitmap>(async (bytes, type, options) => {
    made.push({ bytes: bytes.slice(), type, options });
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
    expect(made[0].type).toBe("image/jpeg");
    expect(made[0].bytes).toEqual(bytes);
  });

  it.each<[string, string, (decoder: { close(): void; decode(): Promise<unknown> }) => Promise<unknown>, RegExp, number]>([
    ["a closed decoder", "image/jpeg", async (decoder) => decoder.close(), /closed/, 0],
    ["a second decode, its bytes gone with the first", "image/jpeg", (decoder) => decoder.decode(), /has decoded/, 1],
    ["an unsupported type", "image/png", async () => {}, /Unsupported/, 0],
  ])("rejects %s, so PDF.js falls back to its own decoder", async (_name, type, before, message, decodes) => {
    const { createBitmap } = fakeEngine();
    const Decoder = makeBitmapImageDecoder(createBitmap);
    const decoder = new Decoder({ data: JPEG, type });
    await before(decoder);
    await expect(decoder.decode()).rejects.toThrow(message);
    expect(createBitmap).toHaveBeenCalledTimes(decodes);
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

describe("a scan placed on the page", () => {
  // A 2480 x 3508 scan filling an A4 page (595 x 842 units).
  const placement = { ctm: [595, 0, 0, 842, 0, 0], frameWidth: 2480, frameHeight: 3508 };

  function decoderAt(scale: { value: number }) {
    const engine = fakeEngine();
    const Decoder = makeBitmapImageDecoder(engine.createBitmap, () => scale.value);
    return { ...engine, Decoder };
  }

  it.each<[string, number, ImageBitmapOptions, boolean]>([
    ["is decoded straight to the size PDF.js would scale it to for the largest render", 1600 / 842, { resizeWidth: 1240, resizeHeight: 1754, resizeQuality: "medium" }, true],
    ["stays whole for a render larger than its own pixels", 4000 / 842, {}, false],
    ["stays whole while no render is known", 0, {}, false],
  ])("%s", async (_name, scale, resize, fitted) => {
    const { Decoder, made } = decoderAt({ value: scale });
    const { image } = await new Decoder({ data: JPEG, type: "image/jpeg", placement }).decode();
    expect(made[0].options).toEqual({ colorSpaceConversion: "none", ...resize });
    // PDF.js draws a fitted image at its display size: the bitmap's own, so it is not scaled down again.
    const shown = image as ImageBitmap & { displayWidth?: number; displayHeight?: number };
    expect(shown.displayWidth).toBe(fitted ? shown.width : undefined);
    expect(shown.displayHeight).toBe(fitted ? shown.height : undefined);
  });

  it("takes the scale in force when it decodes, not when it was made", async () => {
    const scale = { value: 4000 / 842 };
    const { Decoder, made } = decoderAt(scale);
    const decoder = new Decoder({ data: JPEG, type: "image/jpeg", placement });
    scale.value = 800 / 842;
    await decoder.decode();
    expect(made[0].options.resizeHeight).toBe(877);
  });

  it("lets PDF.js's own reduced size win over a placement", async () => {
    const { Decoder, made } = decoderAt({ value: 800 / 842 });
    const { image } = await new Decoder({ data: JPEG, type: "image/jpeg", placement, desiredWidth: 1240, desiredHeight: 1754 }).decode();
    expect(made[0].options).toMatchObject({ resizeWidth: 1240, resizeHeight: 1754, resizeQuality: "high" });
    expect((image as ImageBitmap & { displayWidth?: number }).displayWidth).toBeUndefined();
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
