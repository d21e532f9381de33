import { describe, expect, it, vi } from "vitest";
import {
  askHost,
  flateCall,
  HostDecodeFailed,
  rgbaOf,
  serveHostPictures,
  spreadRgba,
  workerHooks,
  type HostAsk,
  type HostPictureCommands,
} from "./host-pictures";
import type { DecodedPicture, FlateImageCall } from "../shared/commands";

const refuse = () => Promise.reject(new Error("not asked"));

function connected(commands: Partial<HostPictureCommands>) {
  const { port1, port2 } = new MessageChannel();
  serveHostPictures(port1, { jpegDecode: refuse, flateImage: refuse, ...commands });
  const { jpeg: ask, flate } = askHost(port2);
  return { ask, flate, close: () => (port1.close(), port2.close()) };
}

describe("host decodes through a port", () => {
  it("moves the JPEG to the page and the pixels back, each answer to its request", async () => {
    const decode = vi.fn(async (jpeg: Uint8Array, width: number, height: number): Promise<DecodedPicture> => {
      // Answered out of order: the larger picture takes longer.
      await new Promise((resolve) => setTimeout(resolve, width));
      return { width, height, channels: 3, pixels: new Uint8Array(width * height * 3).fill(jpeg[0]) };
    });
    const { ask, close } = connected({ jpegDecode: decode });
    const slow = new Uint8Array([1, 0xd8]);
    const fast = new Uint8Array([2, 0xd8]);
    const answers = Promise.all([ask(slow, 20, 2), ask(fast, 1, 1)]);
    // Moved, not copied: the thread's buffers are gone.
    expect(slow.byteLength).toBe(0);
    const [a, b] = await answers;
    close();
    expect([a.width, a.height, a.pixels.length, a.pixels[0]]).toEqual([20, 2, 120, 1]);
    expect([b.width, b.height, b.pixels.length, b.pixels[0]]).toEqual([1, 1, 3, 2]);
    expect(decode.mock.calls.map(([jpeg, width, height]) => [Array.from(jpeg), width, height])).toEqual([
      [[1, 0xd8], 20, 2],
      [[2, 0xd8], 1, 1],
    ]);
  });

  it("rejects a failed decode with the host's reason and the JPEG handed back", async () => {
    const { ask, close } = connected({ jpegDecode: () => Promise.reject("JPEG를 풀지 못했습니다: CMYK") });
    const failure = await ask(new Uint8Array([0xff, 0xd8, 0xff, 9]), 4, 4).catch((error: unknown) => error);
    close();
    expect(failure).toBeInstanceOf(HostDecodeFailed);
    expect((failure as HostDecodeFailed).message).toBe("JPEG를 풀지 못했습니다: CMYK");
    expect(Array.from((failure as HostDecodeFailed).jpeg)).toEqual([0xff, 0xd8, 0xff, 9]);
  });
});

describe("Flate images averaged by the host through a port", () => {
  const source = (bytes: number[], width: number, components: number, predictor = 1) => ({
    bytes: new Uint8Array(bytes),
    width,
    height: 2,
    components,
    predictor,
  });

  it.each<[string, ReturnType<typeof flateCall>]>([
    [
      "with a mask: both streams in one body, the mask's from where the image's ends",
      flateCall(source([1, 2, 3], 4, 3), source([9, 8], 8, 1, 12), 2, 1),
    ],
    ["without", flateCall(source([1, 2, 3], 4, 1, 15), null, 2, 1)],
  ])("makes the host's call of an image %s", (name, call) => {
    const masked = name.startsWith("with a");
    expect(call).toEqual({
      body: new Uint8Array(masked ? [1, 2, 3, 9, 8] : [1, 2, 3]),
      image: { width: 4, height: 2, components: masked ? 3 : 1, predictor: masked ? 1 : 15 },
      mask: masked ? { width: 8, height: 2, predictor: 12, from: 3 } : null,
      width: 2,
      height: 1,
    });
  });

  it.each([
    ["an image of 4 components", source([1], 4, 4), null],
    ["a mask of 3", source([1], 4, 3), source([2], 4, 3)],
  ])("makes no call for %s", (_, image, mask) => {
    expect(flateCall(image, mask, 2, 1)).toBeNull();
  });

  it("moves the body to the page and the pixels back, and rejects with the host's reason", async () => {
    const flateImage = vi.fn(async (call: FlateImageCall): Promise<DecodedPicture> => {
      if (call.width > 1) throw new Error("그림을 줄이지 못했습니다: 깨졌습니다");
      return { width: 1, height: 1, channels: 3, pixels: new Uint8Array([call.body[0], 0, 0]) };
    });
    const { flate, close } = connected({ flateImage });
    const call = flateCall(source([7, 1], 4, 3), null, 1, 1)!;
    const answer = flate(call);
    expect(call.body.byteLength).toBe(0);
    const averaged = await answer;
    expect([averaged.channels, Array.from(averaged.pixels)]).toEqual([3, [7, 0, 0]]);
    await expect(flate(flateCall(source([7, 1], 4, 3), null, 2, 1)!)).rejects.toThrow("그림을 줄이지 못했습니다: 깨졌습니다");
    close();
    expect(flateImage.mock.calls.map(([asked]) => [asked.width, asked.image])).toEqual([
      [1, { width: 4, height: 2, components: 3, predictor: 1 }],
      [2, { width: 4, height: 2, components: 3, predictor: 1 }],
    ]);
  });
});

describe("a host picture spread into RGBA", () => {
  const grey: DecodedPicture = { width: 2, height: 1, channels: 1, pixels: new Uint8Array([0, 200]) };
  const rgb: DecodedPicture = { width: 2, height: 1, channels: 3, pixels: new Uint8Array([1, 2, 3, 250, 251, 252]) };

  const rgba: DecodedPicture = { width: 2, height: 1, channels: 4, pixels: new Uint8Array([1, 2, 3, 0, 250, 251, 252, 9]) };

  it.each([
    ["grey", grey, [0, 0, 0, 255, 200, 200, 200, 255]],
    ["RGB", rgb, [1, 2, 3, 255, 250, 251, 252, 255]],
    ["RGBA", rgba, [1, 2, 3, 0, 250, 251, 252, 9]],
  ])("spreads %s pixels", (_, picture, expected) => {
    expect(Array.from(rgbaOf(picture))).toEqual(expected);
    // Into an array of the picture's size, as PDF.js's own RGBA is.
    const into = new Uint8ClampedArray(8);
    spreadRgba(picture, into);
    expect(Array.from(into)).toEqual(expected);
  });

  it("writes into a buffer handed to it when it is large enough, and into a new one otherwise", () => {
    const large = new ArrayBuffer(64);
    const into = rgbaOf(rgb, large);
    expect(into.buffer).toBe(large);
    expect(into.length).toBe(8);
    const small = new ArrayBuffer(4);
    expect(rgbaOf(rgb, small).buffer).not.toBe(small);
  });
});

describe("the worker's hooks for PDF.js's edited image code", () => {
  const jpegBytes = new Uint8Array([0xff, 0xd8, 0xff, 7]);
  const grey: DecodedPicture = { width: 2, height: 1, channels: 1, pixels: new Uint8Array([0, 200]) };
  const image = { bytes: new Uint8Array([1, 2]), width: 4, height: 2, components: 1, predictor: 1 };
  /** A host whose JPEG decode and averaging each give `grey`, or fail. */
  const hostOf = (fails = false): HostAsk => ({
    jpeg: vi.fn(async (jpeg: Uint8Array) => {
      if (fails) throw new HostDecodeFailed("CMYK", jpeg as Uint8Array<ArrayBuffer>);
      return grey;
    }),
    flate: vi.fn(async () => {
      if (fails) throw new Error("그림을 줄이지 못했습니다: 깨졌습니다");
      return grey;
    }),
  });

  it("give the host's pixels of a JPEG from a copy of PDF.js's bytes, and nothing where it has none", async () => {
    const host = hostOf();
    const hooks = workerHooks(() => host);
    await expect(hooks.jpeg(jpegBytes, 40, 30)).resolves.toBe(grey);
    const [asked, width, height] = vi.mocked(host.jpeg).mock.calls[0];
    expect([Array.from(asked), width, height]).toEqual([[0xff, 0xd8, 0xff, 7], 40, 30]);
    expect(asked.buffer).not.toBe(jpegBytes.buffer);
    await expect(workerHooks(() => hostOf(true)).jpeg(jpegBytes, 40, 30)).resolves.toBeNull();
    await expect(workerHooks(() => null).jpeg(jpegBytes, 40, 30)).resolves.toBeNull();
  });

  it("spread the host's averaged image into PDF.js's RGBA, and say so only when it was", async () => {
    const dest = new Uint8ClampedArray(8);
    expect(await workerHooks(() => hostOf()).flate(image, null, dest, 2, 1)).toBe(true);
    expect(Array.from(dest)).toEqual([0, 0, 0, 255, 200, 200, 200, 255]);
    const untouched = new Uint8ClampedArray(8);
    expect(await workerHooks(() => hostOf(true)).flate(image, null, untouched, 2, 1)).toBe(false);
    expect(await workerHooks(() => null).flate(image, null, untouched, 2, 1)).toBe(false);
    // An image the host does not average is never asked for.
    const host = hostOf();
    expect(await workerHooks(() => host).flate({ ...image, components: 4 }, null, untouched, 2, 1)).toBe(false);
    expect(host.flate).not.toHaveBeenCalled();
    expect(Array.from(untouched)).toEqual(new Array(8).fill(0));
  });
});
