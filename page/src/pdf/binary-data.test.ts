import { afterEach, describe, expect, it, vi } from "vitest";
import { binaryDataFactory, validWindows, WINDOWS_KIND } from "./binary-data";

const bases = { cMapUrl: "leafwend://app/pdfjs/cmaps/", standardFontDataUrl: "leafwend://app/pdfjs/standard_fonts/", wasmUrl: null };

describe("window lists from the worker", () => {
  it.each([
    ["pairs", [[0, 10], [4096, 8192]], true],
    ["none", [], true],
    ["not a list", { 0: [0, 1] }, false],
    ["a triple", [[0, 1, 2]], false],
    ["an empty window", [[5, 5]], false],
    ["end before begin", [[9, 5]], false],
    ["a negative begin", [[-1, 5]], false],
    ["a fraction", [[0.5, 5]], false],
    ["a string", [["0", 5]], false],
    ["beyond safe integers", [[0, 2 ** 60]], false],
  ])("%s", (_name, ranges, valid) => {
    expect(validWindows(ranges) !== null).toBe(valid);
  });
});

describe("the factory PDF.js asks for resources and windows", () => {
  afterEach(() => vi.unstubAllGlobals());

  it("answers windows in the order asked, from the reader it was made with", async () => {
    const readWindows = vi.fn(async (windows: readonly (readonly [number, number])[]) =>
      windows.map(([begin, end]) => new Uint8Array(end - begin).fill(begin % 256)),
    );
    const Factory = binaryDataFactory(readWindows);
    const answer = (await new Factory(bases).fetch({ kind: WINDOWS_KIND, ranges: [[7, 9], [3, 4]] })) as Uint8Array[];
    expect(answer.map((bytes) => [...bytes])).toEqual([[7, 7], [3]]);
    expect(readWindows).toHaveBeenCalledOnce();
  });

  it("refuses a malformed window list without reading", async () => {
    const readWindows = vi.fn();
    const Factory = binaryDataFactory(readWindows);
    await expect(new Factory(bases).fetch({ kind: WINDOWS_KIND, ranges: [[4, 2]] })).rejects.toThrow();
    expect(readWindows).not.toHaveBeenCalled();
  });

  it("fetches a resource from its base address, and fails with PDF.js's words", async () => {
    const fetched: string[] = [];
    vi.stubGlobal("fetch", async (url: string) => {
      fetched.push(url);
      return url.endsWith("missing.bcmap") ? new Response(null, { status: 404 }) : new Response(new Uint8Array([1, 2, 3]));
    });
    const factory = new (binaryDataFactory(vi.fn()))(bases);
    expect([...((await factory.fetch({ kind: "cMapUrl", filename: "KSC-EUC-H.bcmap" })) as Uint8Array)]).toEqual([1, 2, 3]);
    expect(fetched).toEqual(["leafwend://app/pdfjs/cmaps/KSC-EUC-H.bcmap"]);
    await expect(factory.fetch({ kind: "cMapUrl", filename: "missing.bcmap" })).rejects.toThrow(
      "Unable to load CMap data at: leafwend://app/pdfjs/cmaps/missing.bcmap",
    );
    // A kind without a base (here the wasm decoders) and an unknown kind are refused.
    await expect(factory.fetch({ kind: "wasmUrl", filename: "openjpeg.wasm" })).rejects.toThrow("wasmUrl");
    await expect(factory.fetch({ kind: "toString", filename: "x" })).rejects.toThrow("toString");
    expect(fetched).toHaveLength(2);
  });
});
