// @vitest-environment happy-dom
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import * as commands from "./commands";
import { toBytes } from "./commands";
import { fakeHost, type HostCall } from "../test-support/fake-host";

describe("toBytes", () => {
  it.each([
    ["a byte buffer", new Uint8Array([1, 2, 3]).buffer, [1, 2, 3]],
    ["a byte array", new Uint8Array([4, 5]), [4, 5]],
    ["a view into part of a buffer", new Uint8Array([9, 8, 7, 6]).subarray(1, 3), [8, 7]],
    ["a plain array, non-numbers dropped", [1, "x", 2, null, 3], [1, 2, 3]],
    ["an empty buffer", new ArrayBuffer(0), []],
  ])("turns %s into a byte array", (_, value, expected) => {
    const bytes = toBytes(value);
    expect(bytes).toBeInstanceOf(Uint8Array);
    expect(Array.from(bytes)).toEqual(expected);
  });

  it("views a buffer and copies an array", () => {
    const buffer = new Uint8Array([1, 2, 3]).buffer;
    expect(toBytes(buffer).buffer).toBe(buffer);
    const array = new Uint8Array([1, 2, 3]);
    const copy = toBytes(array);
    array[0] = 99;
    expect(copy[0]).toBe(1);
  });

  it.each([["a text", "abc"], ["null", null], ["an object", { 0: 1 }], ["a number", 5]])(
    "refuses %s",
    (_, value) => {
      expect(() => toBytes(value)).toThrow(new TypeError("바이트 응답이 아닙니다"));
    },
  );
});

describe("command wrappers", () => {
  let calls: HostCall[];
  let answer: (name: string) => Promise<unknown>;

  beforeEach(() => {
    ({ calls } = fakeHost((name) => answer(name)));
  });
  afterEach(() => {
    delete window.leafwendHost;
  });

  it("send each command with its arguments", async () => {
    answer = (name) => Promise.resolve(name === "read_range" || name === "cover_load" || name === "spread_picture_load" ? new ArrayBuffer(2) : null);
    const bytes = new Uint8Array([7]);
    await commands.fileInfo("/a.pdf");
    await commands.readRange("/a.pdf", 10, 20);
    await commands.loadLibrary();
    await commands.saveLibrary("{}");
    await commands.coverLoad("00ff");
    await commands.coverSave("00ff", bytes);
    await commands.listPdfs("/books");
    await commands.takePendingFiles();
    const grey = new Uint8ClampedArray([0, 255, 128, 64, 32, 16]);
    await commands.ocrPage("/책/a.pdf", 12, grey, 3, 2);
    await commands.ocrLoad("/책/a.pdf");
    await commands.ocrStatus();
    await commands.ocrHold(799.6);
    await commands.spreadPictureLoad("00ff", "1,2,2");
    await commands.spreadPictureSave("00ff", "1,2,2", bytes);
    expect(calls).toEqual([
      { name: "file_info", args: { path: "/a.pdf" }, options: undefined },
      { name: "read_range", args: { path: "/a.pdf", offset: 10, length: 20 }, options: undefined },
      { name: "load_library", args: {}, options: undefined },
      { name: "save_library", args: { json: "{}" }, options: undefined },
      { name: "cover_load", args: { key: "00ff" }, options: undefined },
      { name: "cover_save", args: bytes, options: { headers: { "x-cover-key": "00ff" } } },
      { name: "list_pdfs", args: { directory: "/books" }, options: undefined },
      { name: "take_pending_files", args: {}, options: undefined },
      {
        name: "ocr_page",
        args: grey,
        options: { headers: { "x-ocr-path": "/책/a.pdf", "x-ocr-page": "12", "x-ocr-width": "3", "x-ocr-height": "2" } },
      },
      { name: "ocr_load", args: { path: "/책/a.pdf" }, options: undefined },
      { name: "ocr_status", args: {}, options: undefined },
      { name: "ocr_hold", args: { ms: 800 }, options: undefined },
      { name: "spread_picture_load", args: { key: "00ff", spread: "1,2,2" }, options: undefined },
      { name: "spread_picture_save", args: bytes, options: { headers: { "x-cover-key": "00ff", "x-spread": "1,2,2" } } },
    ]);
    // The pixels go as they are, never copied into another array.
    expect(calls[8].args).toBe(grey);
  });

  it("hand byte answers on as byte arrays", async () => {
    answer = () => Promise.resolve([1, 2, 300 & 0xff]);
    expect(Array.from(await commands.readRange("/a.pdf", 0, 3))).toEqual([1, 2, 44]);
    answer = () => Promise.resolve(new Uint8Array([5, 6]).buffer);
    expect(Array.from(await commands.coverLoad("ab"))).toEqual([5, 6]);
  });

  it.each([
    ["fileInfo", () => commands.fileInfo("/a.pdf")],
    ["readRange", () => commands.readRange("/a.pdf", 0, 1)],
    ["loadLibrary", () => commands.loadLibrary()],
    ["saveLibrary", () => commands.saveLibrary("{}")],
    ["coverLoad", () => commands.coverLoad("ab")],
    ["coverSave", () => commands.coverSave("ab", new Uint8Array(1))],
    ["listPdfs", () => commands.listPdfs("/")],
    ["takePendingFiles", () => commands.takePendingFiles()],
    ["ocrPage", () => commands.ocrPage("/a.pdf", 1, new Uint8Array(1), 1, 1)],
    ["ocrLoad", () => commands.ocrLoad("/a.pdf")],
    ["ocrStatus", () => commands.ocrStatus()],
  ])("%s passes the host's rejection through unchanged", async (_, call) => {
    const failure = "No such file or directory (os error 2)";
    answer = () => Promise.reject(failure);
    await expect(call()).rejects.toBe(failure);
  });

  describe("jpegDecode", () => {
    const answerOf = (width: number, height: number, channels: number, pixelBytes: number) => {
      const bytes = new Uint8Array(12 + pixelBytes);
      const head = new DataView(bytes.buffer);
      head.setUint32(0, width, true);
      head.setUint32(4, height, true);
      head.setUint32(8, channels, true);
      bytes.fill(7, 12);
      return bytes.buffer;
    };

    it.each([
      ["grey", 1],
      ["RGB", 3],
    ])("sends the JPEG with the least size and views the %s pixels after the answer's head", async (_, channels) => {
      const buffer = answerOf(3, 2, channels, 6 * channels);
      answer = () => Promise.resolve(buffer);
      const jpeg = new Uint8Array([0xff, 0xd8, 0xff]);
      const picture = await commands.jpegDecode(jpeg, 300, 200);
      expect(calls).toEqual([
        { name: "jpeg_decode", args: jpeg, options: { headers: { "x-jpeg-width": "300", "x-jpeg-height": "200" } } },
      ]);
      expect([picture.width, picture.height, picture.channels, picture.pixels.length, picture.pixels[0]]).toEqual([
        3, 2, channels, 6 * channels, 7,
      ]);
      expect(picture.pixels.buffer).toBe(buffer);
    });

    it.each([
      ["shorter than its head", new ArrayBuffer(11), "그림 응답이 짧습니다"],
      ["of four channels", answerOf(1, 1, 4, 4), "그림 응답의 색 수가 맞지 않습니다"],
      ["with fewer pixels than its size", answerOf(3, 2, 3, 17), "그림 응답의 크기가 맞지 않습니다"],
      ["with more pixels than its size", answerOf(1, 1, 1, 2), "그림 응답의 크기가 맞지 않습니다"],
    ])("refuses an answer %s", async (_, buffer, text) => {
      answer = () => Promise.resolve(buffer);
      await expect(commands.jpegDecode(new Uint8Array([0xff, 0xd8, 0xff]), 1, 1)).rejects.toThrow(text);
    });
  });

  describe("flateImage", () => {
    const rgbaAnswer = (width: number, height: number, channels: number, pixelBytes: number) => {
      const bytes = new Uint8Array(12 + pixelBytes);
      const head = new DataView(bytes.buffer);
      [width, height, channels].forEach((value, i) => head.setUint32(i * 4, value, true));
      bytes.fill(9, 12);
      return bytes.buffer;
    };
    const body = new Uint8Array([1, 2, 3, 4]);
    const image = { width: 300, height: 200, components: 3 as const, predictor: 1 };

    it.each([
      ["without a mask, in the image's channels", null, {}, 3],
      [
        "with a mask, saying where its stream starts, as RGBA",
        { width: 600, height: 400, predictor: 12, from: 3 },
        { "x-mask-width": "600", "x-mask-height": "400", "x-mask-predictor": "12", "x-image-bytes": "3" },
        4,
      ],
    ])("sends the streams %s and views the pixels after the answer's head", async (_, mask, maskHeaders, channels) => {
      const buffer = rgbaAnswer(3, 2, channels, 6 * channels);
      answer = () => Promise.resolve(buffer);
      const averaged = await commands.flateImage({ body, image, mask, width: 3, height: 2 });
      expect(calls).toEqual([
        {
          name: "flate_image",
          args: body,
          options: {
            headers: {
              "x-image-width": "300",
              "x-image-height": "200",
              "x-image-predictor": "1",
              "x-image-components": "3",
              ...maskHeaders,
              "x-fit-width": "3",
              "x-fit-height": "2",
            },
          },
        },
      ]);
      expect([averaged.channels, averaged.pixels.length, averaged.pixels[0]]).toEqual([channels, 6 * channels, 9]);
      expect(averaged.pixels.buffer).toBe(buffer);
    });

    it.each([
      ["of other channels than the image's", rgbaAnswer(3, 2, 4, 24), "그림 응답의 색 수가 맞지 않습니다"],
      ["of another size than asked", rgbaAnswer(2, 2, 3, 12), "그림 응답의 크기가 맞지 않습니다"],
      ["with fewer pixels than its size", rgbaAnswer(3, 2, 3, 17), "그림 응답의 크기가 맞지 않습니다"],
    ])("refuses an answer %s", async (_, buffer, text) => {
      answer = () => Promise.resolve(buffer);
      await expect(commands.flateImage({ body, image, mask: null, width: 3, height: 2 })).rejects.toThrow(text);
    });
  });

  it("rejects, without throwing, when the host object is missing", async () => {
    delete window.leafwendHost;
    const pending = commands.fileInfo("/a.pdf");
    await expect(pending).rejects.toThrow("호스트 연결이 없습니다");
  });
});
