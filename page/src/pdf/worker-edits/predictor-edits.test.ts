// @vitest-environment node
// Flate images under a predictor, read by the edited worker (PDF.js's Node
// build): the same pixels as the stream holds, inflated by the engine's
// DecompressionStream (Node's here) rather than by PDF.js's JavaScript.
import { deflateSync } from "node:zlib";
import { afterEach, beforeAll, describe, expect, it, vi } from "vitest";
import { installNodePdfWorker } from "../../test-support/node-pdf-worker";
import { writePdf } from "../../test-support/pdf-writer";

type Pdfjs = typeof import("pdfjs-dist");
let pdfjs: Pdfjs;

beforeAll(async () => {
  await installNodePdfWorker();
  pdfjs = (await import("pdfjs-dist/legacy/build/pdf.mjs")) as unknown as Pdfjs;
});

afterEach(() => {
  vi.unstubAllGlobals();
});

// Large enough to compress to more than the kilobyte PDF.js inflates itself whatever the edit.
const [WIDTH, HEIGHT] = [64, 64];
/** Samples that barely compress (xorshift). */
function pixels(components: number): Uint8Array {
  let x = 2463534242;
  return new Uint8Array(WIDTH * HEIGHT * components).map(() => {
    x ^= x << 13;
    x ^= x >>> 17;
    x ^= x << 5;
    return x & 0xff;
  });
}
/** What the page gets for them: grey is spread to RGB. */
function asRgb(samples: Uint8Array, components: number): Uint8Array {
  if (components === 3) return samples;
  const rgb = new Uint8Array(samples.length * 3);
  samples.forEach((value, i) => rgb.fill(value, i * 3, i * 3 + 3));
  return rgb;
}

/** Rows under a PNG predictor: each row's filter (0 none, 1 sub, 2 up) byte, then its filtered samples. */
function pngRows(samples: Uint8Array, components: number, filterOf: (row: number) => 0 | 1 | 2): Uint8Array {
  const rowBytes = WIDTH * components;
  const out = new Uint8Array(HEIGHT * (rowBytes + 1));
  for (let y = 0; y < HEIGHT; y++) {
    const filter = filterOf(y);
    out[y * (rowBytes + 1)] = filter;
    for (let x = 0; x < rowBytes; x++) {
      const value = samples[y * rowBytes + x];
      const left = x >= components ? samples[y * rowBytes + x - components] : 0;
      const up = y > 0 ? samples[(y - 1) * rowBytes + x] : 0;
      out[y * (rowBytes + 1) + 1 + x] = (value - (filter === 1 ? left : filter === 2 ? up : 0)) & 0xff;
    }
  }
  return out;
}

/** A page drawing one image whose stream is `data` under the given entries. */
function imagePdf(entries: string, data: Uint8Array): Uint8Array {
  return writePdf([
    { id: 1, body: "<< /Type /Catalog /Pages 2 0 R >>" },
    { id: 2, body: "<< /Type /Pages /Kids [3 0 R] /Count 1 >>" },
    { id: 3, body: "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 240 240] /Resources << /XObject << /I 5 0 R >> >> /Contents 4 0 R >>" },
    { id: 4, dict: "", stream: new TextEncoder().encode("q 240 0 0 240 0 0 cm /I Do Q") },
    { id: 5, dict: `/Type /XObject /Subtype /Image /Width ${WIDTH} /Height ${HEIGHT} /BitsPerComponent 8 ${entries}`, stream: data },
  ]);
}

/** The samples the page gets for its image, unconverted (no canvas in the worker). */
async function imageSamples(file: Uint8Array): Promise<Uint8Array | null> {
  const task = pdfjs.getDocument({ data: file, isOffscreenCanvasSupported: false });
  try {
    const page = await (await task.promise).getPage(1);
    const { fnArray, argsArray } = await page.getOperatorList();
    const at = fnArray.indexOf(pdfjs.OPS.paintImageXObject);
    const id = argsArray[at][0] as string;
    const image = await new Promise<{ data: Uint8Array } | null>((resolve) => page.objs.get(id, resolve));
    return image && new Uint8Array(image.data);
  } finally {
    await task.destroy();
  }
}

/** Counts the engine's inflations while `work` runs. */
async function inflations<T>(work: () => Promise<T>): Promise<[T, number]> {
  const Native = globalThis.DecompressionStream;
  let made = 0;
  vi.stubGlobal(
    "DecompressionStream",
    class extends Native {
      constructor(format: CompressionFormat) {
        super(format);
        made += 1;
      }
    },
  );
  return [await work(), made];
}

describe("a Flate image under a predictor", () => {
  it.each<[string, number, string, (row: number) => 0 | 1 | 2]>([
    ["grey rows of no filter", 1, "DeviceGray", () => 0],
    ["grey rows of each filter in turn", 1, "DeviceGray", (row) => (row % 3) as 0 | 1 | 2],
    ["colour rows of each filter in turn", 3, "DeviceRGB", (row) => ((row + 1) % 3) as 0 | 1 | 2],
  ])("gives the page its pixels, inflated by the engine: %s", async (_name, components, space, filterOf) => {
    const samples = pixels(components);
    const data = deflateSync(pngRows(samples, components, filterOf));
    const entries = `/ColorSpace /${space} /Filter /FlateDecode /DecodeParms << /Predictor 15 /Colors ${components} /Columns ${WIDTH} >>`;
    const [got, made] = await inflations(() => imageSamples(imagePdf(entries, data)));
    expect(made).toBe(1);
    expect(got).toEqual(asRgb(samples, components));
  });

  it("that the engine cannot inflate gives what PDF.js's own inflater makes of it", async () => {
    const samples = pixels(1);
    const whole = deflateSync(pngRows(samples, 1, () => 0));
    // Cut short: the engine refuses it, PDF.js's inflater gives the rows it holds.
    const data = whole.subarray(0, whole.length >> 1);
    const entries = `/ColorSpace /DeviceGray /Filter /FlateDecode /DecodeParms << /Predictor 15 /Colors 1 /Columns ${WIDTH} >>`;
    const [got, made] = await inflations(() => imageSamples(imagePdf(entries, data)));
    expect(made).toBe(1);
    // The rows it holds, as PDF.js's inflater reads them; the rest of the image stays empty.
    const rowBytes = WIDTH * 3;
    const held = asRgb(samples, 1).subarray(0, rowBytes * 8);
    expect(got?.subarray(0, held.length)).toEqual(held);
  });
});
