import { describe, expect, it, vi } from "vitest";
import { askHost, HostDecodeFailed, rgbaOf, serveHostDecodes } from "./host-jpeg";
import type { DecodedPicture } from "../shared/commands";

function connected(decode: (jpeg: Uint8Array, width: number, height: number) => Promise<DecodedPicture>) {
  const { port1, port2 } = new MessageChannel();
  serveHostDecodes(port1, decode);
  const ask = askHost(port2);
  return { ask, close: () => (port1.close(), port2.close()) };
}

describe("host decodes through a port", () => {
  it("moves the JPEG to the page and the pixels back, each answer to its request", async () => {
    const decode = vi.fn(async (jpeg: Uint8Array, width: number, height: number): Promise<DecodedPicture> => {
      // Answered out of order: the larger picture takes longer.
      await new Promise((resolve) => setTimeout(resolve, width));
      return { width, height, channels: 3, pixels: new Uint8Array(width * height * 3).fill(jpeg[0]) };
    });
    const { ask, close } = connected(decode);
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
    const { ask, close } = connected(() => Promise.reject("JPEG를 풀지 못했습니다: CMYK"));
    const failure = await ask(new Uint8Array([0xff, 0xd8, 0xff, 9]), 4, 4).catch((error: unknown) => error);
    close();
    expect(failure).toBeInstanceOf(HostDecodeFailed);
    expect((failure as HostDecodeFailed).message).toBe("JPEG를 풀지 못했습니다: CMYK");
    expect(Array.from((failure as HostDecodeFailed).jpeg)).toEqual([0xff, 0xd8, 0xff, 9]);
  });
});

describe("a host picture spread into RGBA", () => {
  const grey: DecodedPicture = { width: 2, height: 1, channels: 1, pixels: new Uint8Array([0, 200]) };
  const rgb: DecodedPicture = { width: 2, height: 1, channels: 3, pixels: new Uint8Array([1, 2, 3, 250, 251, 252]) };

  it.each([
    ["grey", grey, [0, 0, 0, 255, 200, 200, 200, 255]],
    ["RGB", rgb, [1, 2, 3, 255, 250, 251, 252, 255]],
  ])("spreads %s pixels", (_, picture, expected) => {
    expect(Array.from(rgbaOf(picture))).toEqual(expected);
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
