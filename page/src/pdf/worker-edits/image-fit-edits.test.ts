// @vitest-environment node
// Which images the edited worker (PDF.js's Node build) places: what reaches the
// worker-wide bilevel and image functions and the JPEG decoder, and what is
// kept for later drawings. They stand in for the program's own (worker.ts,
// bitmap-image-decoder.ts), so only PDF.js's edited code is under test.
import { deflateSync, inflateSync } from "node:zlib";
import { beforeAll, beforeEach, describe, expect, it } from "vitest";
import { installNodePdfWorker } from "../../test-support/node-pdf-worker";
import { writePdf, type PdfObject } from "../../test-support/pdf-writer";
import { FIT_BILEVEL_HOOK } from "../bilevel-fit";
import { FIT_IMAGE_HOOK, HOST_FLATE_HOOK, HOST_JPEG_HOOK } from "../image-fit";
import type { FlateSource } from "../host-pictures";
import type { DecodedPicture } from "../../shared/commands";

/** A stand-in bitmap: a message port can be transferred and closed like one. */
const bitmap = (width: number, height: number) =>
  Object.assign(new MessageChannel().port1, { width, height, displayWidth: width, displayHeight: height });

/** Each call of the bilevel function; it shrinks every image to a quarter when `fits`. */
const fit = { fits: true, calls: [] as { ctm: number[]; asMask: boolean }[] };
/** Each call of the image function; it sizes every image to a quarter when `fits`. */
const fitImage = { fits: true, calls: [] as { width: number; height: number; ctm: number[] }[] };
/** The placement each JPEG decoder was made with; a placed JPEG is decoded at `placedWidth`. */
const jpeg = { placedWidth: 8, placements: [] as unknown[] };
/** Each ask for the host's pixels of a JPEG, and what it answers. */
const hostJpeg = { answer: null as DecodedPicture | null, calls: [] as { start: number[]; width: number; height: number }[] };
/** Each ask for the host's averaging of a Flate image (its streams inflated), and what it does: writes RGBA of one colour, fails, or throws. */
const hostFlate = {
  answer: null as { colour: number[] } | "fails" | "throws" | null,
  calls: [] as { image: unknown; mask: unknown; width: number; height: number }[],
};
/** The pixels of each picture PDF.js put into a canvas. */
const puts: Uint8ClampedArray[] = [];

// PDF.js looks for these once, as it loads: in place before it does.
class FakeOffscreenCanvas {
  constructor(
    readonly width: number,
    readonly height: number,
  ) {}
  getContext() {
    return {
      createImageData: (width: number, height: number) => ({ data: new Uint8ClampedArray(width * height * 4) }),
      putImageData: (image: { data: Uint8ClampedArray }) => puts.push(image.data),
    };
  }
  transferToImageBitmap() {
    return bitmap(this.width, this.height);
  }
}
class FakeImageDecoder {
  static isTypeSupported = async () => true;
  constructor(private readonly init: { placement?: { frameWidth: number; frameHeight: number } }) {
    jpeg.placements.push(init.placement);
  }
  async decode() {
    const { placement } = this.init;
    return { image: placement ? bitmap(jpeg.placedWidth, jpeg.placedWidth) : bitmap(16, 16) };
  }
  close() {}
}
class FakeImageData {
  constructor(
    readonly data: Uint8ClampedArray,
    readonly width: number,
    readonly height: number,
  ) {}
}
Object.assign(globalThis, {
  OffscreenCanvas: FakeOffscreenCanvas,
  ImageDecoder: FakeImageDecoder,
  ImageData: FakeImageData,
  [FIT_IMAGE_HOOK]: (width: number, height: number, ctm: number[]) => {
    fitImage.calls.push({ width, height, ctm });
    return fitImage.fits ? { width: width / 4, height: height / 4 } : null;
  },
  [HOST_JPEG_HOOK]: async (bytes: Uint8Array, width: number, height: number) => {
    hostJpeg.calls.push({ start: Array.from(bytes.subarray(0, 2)), width, height });
    return hostJpeg.answer;
  },
  [HOST_FLATE_HOOK]: async (image: FlateSource, mask: FlateSource | null, dest: Uint8ClampedArray, width: number, height: number) => {
    const seen = ({ bytes, ...layout }: FlateSource) => ({ ...layout, inflated: Array.from(inflateSync(bytes)) });
    hostFlate.calls.push({ image: seen(image), mask: mask && seen(mask), width, height });
    const { answer } = hostFlate;
    if (answer === "throws") throw new Error("the port is gone");
    if (answer === null || answer === "fails") return false;
    dest.forEach((_, i) => (dest[i] = answer.colour[i % 4]));
    return true;
  },
  [FIT_BILEVEL_HOOK]: (_bits: Uint8Array, width: number, height: number, _inverted: boolean, ctm: number[], asMask: boolean, interpolate: unknown) => {
    fit.calls.push({ ctm, asMask });
    return fit.fits ? { data: null, width: width / 4, height: height / 4, interpolate, bitmap: bitmap(width / 4, height / 4), fitted: true } : null;
  },
});

type Pdfjs = typeof import("pdfjs-dist");
let pdfjs: Pdfjs;

beforeAll(async () => {
  await installNodePdfWorker();
  pdfjs = (await import("pdfjs-dist/legacy/build/pdf.mjs")) as unknown as Pdfjs;
});

beforeEach(() => {
  fit.fits = true;
  fit.calls = [];
  fitImage.fits = true;
  fitImage.calls = [];
  jpeg.placedWidth = 8;
  jpeg.placements = [];
  hostJpeg.answer = null;
  hostJpeg.calls = [];
  hostFlate.answer = null;
  hostFlate.calls = [];
  puts.length = 0;
});

// ---- a document of 16×16 images: a mask M, a one-bit grey image G, a JPEG J, a
// Flate colour image R, a plain grey image Y, a colour image S and a real JPEG
// SJ (red, its right half blue) under a soft mask, a Flate colour image SF
// under a Flate soft mask with PNG rows; M, G, J and R also inside a
// form (FM, FG, FJ, FR; FX with a matrix), and a Type3 font T3 whose glyph A is
// the mask

const encoder = new TextEncoder();
/** Where every drawing in the fixture is placed. */
const PLACED = [200, 0, 0, 100, 50, 60];
const placed = (name: string, ctm = PLACED) => `q ${ctm.join(" ")} cm /${name} Do Q`;
const BITS = new Uint8Array(32).map((_, i) => (i % 2 ? 0x0f : 0xf0));
/** A JPEG's start and end, enough for PDF.js to hand it to a decoder: 16×16, three components. */
const JPEG = new Uint8Array([0xff, 0xd8, 0xff, 0xc0, 0, 17, 8, 0, 16, 0, 16, 3, 1, 0x11, 0, 2, 0x11, 0, 3, 0x11, 0, 0xff, 0xd9]);
/** A whole 16×16 JPEG: red, its right half blue. */
const REAL_JPEG = Uint8Array.from(
  atob(
    "/9j/4AAQSkZJRgABAQAAAQABAAD/2wBDAAIBAQEBAQIBAQECAgICAgQDAgICAgUEBAMEBgUGBgYFBgYGBwkIBgcJBwYGCAsICQoKCgoKBggLDAsKDAkKCgr/2wBDAQICAgICAgUDAwUKBwYHCgoKCgoKCgoKCgoKCgoKCgoKCgoKCgoKCgoKCgoKCgoKCgoKCgoKCgoKCgoKCgoKCgr/wAARCAAQABADAREAAhEBAxEB/8QAFAABAAAAAAAAAAAAAAAAAAAACP/EABQQAQAAAAAAAAAAAAAAAAAAAAD/xAAWAQEBAQAAAAAAAAAAAAAAAAAKCAn/xAAUEQEAAAAAAAAAAAAAAAAAAAAA/9oADAMBAAIRAxEAPwAXpTb+CGVQNeXgq5KAhlUDXv/Z",
  ),
  (c) => c.charCodeAt(0),
);
const RESOURCES =
  "<< /XObject << /M 10 0 R /G 11 0 R /J 12 0 R /FM 13 0 R /FG 14 0 R /FJ 15 0 R /R 18 0 R /Y 19 0 R /S 20 0 R /FR 22 0 R /FX 23 0 R /SJ 24 0 R /SF 25 0 R >> " +
  "/Font << /T3 16 0 R >> >>";
/** 16×16 samples of `components` bytes each, in a gradient. */
const samples = (components: number) => new Uint8Array(16 * 16 * components).map((_, i) => (i * 7) & 0xff);

/** 16 rows of 16 grey samples, each row after PNG's filter byte for none. */
const PNG_ROWS = new Uint8Array(16 * 17).map((_, i) => (i % 17 ? 255 - (i % 17) : 0));

/** A document with one page for each content stream given. */
function imagePdf(...contents: string[]): Uint8Array {
  const stream = (id: number, dict: string, bytes: string | Uint8Array): PdfObject => ({
    id,
    dict,
    stream: typeof bytes === "string" ? encoder.encode(bytes) : bytes,
  });
  const image = (id: number, entries: string, bytes: Uint8Array) => stream(id, `/Type /XObject /Subtype /Image /Width 16 /Height 16 ${entries}`, bytes);
  const form = (id: number, name: string, matrix = "") =>
    stream(id, `/Type /XObject /Subtype /Form /BBox [0 0 1000 1000] ${matrix} /Resources ${RESOURCES}`, placed(name));
  return writePdf([
    { id: 1, body: "<< /Type /Catalog /Pages 2 0 R >>" },
    { id: 2, body: `<< /Type /Pages /Kids [${contents.map((_, i) => `${100 + i} 0 R`).join(" ")}] /Count ${contents.length} >>` },
    ...contents.flatMap((content, i) => [
      { id: 100 + i, body: `<< /Type /Page /Parent 2 0 R /MediaBox [0 0 1000 1000] /Resources ${RESOURCES} /Contents ${200 + i} 0 R >>` },
      stream(200 + i, "", content),
    ]),
    image(10, "/ImageMask true /BitsPerComponent 1", BITS),
    image(11, "/ColorSpace /DeviceGray /BitsPerComponent 1", BITS),
    image(12, "/ColorSpace /DeviceRGB /BitsPerComponent 8 /Filter /DCTDecode", JPEG),
    form(13, "M"),
    form(14, "G"),
    form(15, "J"),
    {
      id: 16,
      body:
        "<< /Type /Font /Subtype /Type3 /FontBBox [0 0 100 100] /FontMatrix [0.01 0 0 0.01 0 0] /CharProcs << /a 17 0 R >> " +
        "/Encoding << /Type /Encoding /Differences [65 /a] >> /FirstChar 65 /LastChar 65 /Widths [100] /Resources << /XObject << /M 10 0 R >> >> >>",
    },
    stream(17, "", `100 0 0 0 100 100 d1 ${placed("M", [100, 0, 0, 100, 0, 0])}`),
    image(18, "/ColorSpace /DeviceRGB /BitsPerComponent 8 /Filter /FlateDecode", deflateSync(samples(3))),
    image(19, "/ColorSpace /DeviceGray /BitsPerComponent 8", samples(1)),
    image(20, "/ColorSpace /DeviceRGB /BitsPerComponent 8 /SMask 21 0 R", samples(3)),
    image(21, "/ColorSpace /DeviceGray /BitsPerComponent 8", samples(1)),
    form(22, "R"),
    form(23, "R", "/Matrix [0.5 0 0 0.5 10 20]"),
    image(24, "/ColorSpace /DeviceRGB /BitsPerComponent 8 /Filter /DCTDecode /SMask 21 0 R", REAL_JPEG),
    image(25, "/ColorSpace /DeviceRGB /BitsPerComponent 8 /Filter /FlateDecode /SMask 26 0 R", deflateSync(samples(3))),
    image(
      26,
      "/ColorSpace /DeviceGray /BitsPerComponent 8 /Filter /FlateDecode /DecodeParms << /Predictor 12 /Colors 1 /Columns 16 >>",
      deflateSync(PNG_ROWS),
    ),
  ]);
}
const TEXT = "BT /T3 50 Tf 10 10 Td (A) Tj ET";

/** Builds every page's drawing as PDF.js does before a render; gives the image data each page got, once all of it arrived. */
async function drawAll(file: Uint8Array): Promise<{ ref?: string | null; width?: number }[][]> {
  const task = pdfjs.getDocument({ data: file, isOffscreenCanvasSupported: true, isImageDecoderSupported: true, stopAtErrors: true });
  try {
    const pdf = await task.promise;
    const pages = [];
    for (let n = 1; n <= pdf.numPages; n += 1) {
      const page = await pdf.getPage(n);
      const { fnArray, argsArray } = await page.getOperatorList();
      const ids = fnArray.flatMap((fn, i) => {
        if (fn === pdfjs.OPS.paintImageXObject) return [argsArray[i][0] as string];
        if (fn === pdfjs.OPS.paintImageMaskXObject) return [(argsArray[i][0] as { data: string }).data];
        return [];
      });
      // Page images are the page's own objects; those PDF.js keeps for several pages are the document's.
      const objs = (id: string) => (/^(img|mask)_/.test(id) ? page.objs : page.commonObjs);
      pages.push(await Promise.all(ids.map((id) => new Promise<{ ref?: string | null; width?: number }>((resolve) => objs(id).get(id, resolve)))));
    }
    return pages;
  } finally {
    await task.destroy();
  }
}

describe("the bilevel function", () => {
  it.each<[string, string, { ctm: number[]; asMask: boolean }[]]>([
    ["a mask on the page", placed("M"), [{ ctm: PLACED, asMask: true }]],
    ["a one-bit grey image on the page", placed("G"), [{ ctm: PLACED, asMask: false }]],
    ["a mask in a form", "/FM Do", [{ ctm: PLACED, asMask: true }]],
    ["a one-bit grey image in a form", "/FG Do", [{ ctm: PLACED, asMask: false }]],
    ["a mask in a Type3 glyph", TEXT, []],
  ])("is handed %s only when the page's own content draws it, with its transform", async (_name, content, calls) => {
    await drawAll(imagePdf(content));
    expect(fit.calls).toEqual(calls);
  });

  it.each<[string, boolean, number[][]]>([
    ["made again for each drawing when it was shrunk", true, [PLACED, [100, 0, 0, 50, 300, 400]]],
    ["taken from the page's image cache when it was not", false, [PLACED]],
  ])("gets a mask drawn twice: %s", async (_name, fits, ctms) => {
    fit.fits = fits;
    await drawAll(imagePdf(`${placed("M")} ${placed("M", [100, 0, 0, 50, 300, 400])}`));
    expect(fit.calls).toEqual(ctms.map((ctm) => ({ ctm, asMask: true })));
  });

  it("is never handed an image that PDF.js keeps for several pages", async () => {
    // The second page to draw an image makes PDF.js keep it for the document.
    const [[first], [second]] = await drawAll(imagePdf(placed("G"), placed("G")));
    expect(fit.calls).toEqual([{ ctm: PLACED, asMask: false }]);
    expect(first.ref).toBeNull();
    expect(second.ref).toBe("11R");
  });
});

describe("the image function", () => {
  const asked = { width: 16, height: 16, ctm: PLACED };
  it.each<[string, string, (typeof asked)[]]>([
    ["a Flate colour image on the page", placed("R"), [asked]],
    ["a plain grey image on the page", placed("Y"), [asked]],
    ["a colour image under a soft mask on the page", placed("S"), [asked]],
    ["a colour image in a form", "/FR Do", [asked]],
    // The form's matrix comes before the placement inside it, as in drawing.
    ["a colour image in a form with a matrix", "/FX Do", [{ ...asked, ctm: [100, 0, 0, 50, 35, 50] }]],
    ["a JPEG, which its decoder sizes", placed("J"), []],
    ["a one-bit grey image, which the bilevel function sizes", placed("G"), []],
  ])("is asked about %s only when the page's own content draws it, with its transform", async (_name, content, calls) => {
    await drawAll(imagePdf(content));
    expect(fitImage.calls).toEqual(calls);
  });

  it.each<[string, boolean, string, number, string | null]>([
    ["colour image", true, "R", 4, null],
    ["colour image", false, "R", 16, "18R"],
    ["image under a soft mask", true, "S", 4, null],
    ["image under a soft mask", false, "S", 16, "20R"],
  ])("gives the page a %s at the size it answers (%s) or whole, and only a whole one for other pages to copy", async (_name, fits, name, width, ref) => {
    fitImage.fits = fits;
    const [[image]] = await drawAll(imagePdf(placed(name)));
    expect(image).toMatchObject({ width, ref });
  });
});

describe("a JPEG PDF.js would decode itself to average it down (one under a soft mask)", () => {
  const pixels = (channels: 1 | 3, value: number[]): DecodedPicture => ({
    width: 8,
    height: 8,
    channels,
    pixels: Uint8Array.from({ length: 64 * channels }, (_, i) => value[i % channels]),
  });
  /** The colour of the averaged picture's first pixel, put into a canvas last. */
  const firstColour = () => Array.from(puts.at(-1)!.subarray(0, 3));

  it.each<[string, DecodedPicture | null, number[]]>([
    ["is made from the host's pixels at a reduced size", pixels(3, [0, 255, 0]), [0, 255, 0]],
    ["is decoded by PDF.js when the host gives none", null, [254, 0, 0]],
    ["is decoded by PDF.js when the host's channels are not the image's", pixels(1, [128]), [254, 0, 0]],
  ])("%s", async (_name, answer, colour) => {
    hostJpeg.answer = answer;
    const [[image]] = await drawAll(imagePdf(placed("SJ")));
    expect(image).toMatchObject({ width: 4, ref: null });
    // Asked at the size it is made at, with the JPEG's own bytes.
    expect(hostJpeg.calls).toEqual([{ start: [0xff, 0xd8], width: 4, height: 4 }]);
    firstColour().forEach((channel, i) => expect(channel).toBeCloseTo(colour[i], -1));
  });
});

describe("a Flate image PDF.js would inflate whole to average it down", () => {
  const colourOnly = { inflated: Array.from(samples(3)), width: 16, height: 16, components: 3, predictor: 1 };
  const pngMask = { inflated: Array.from(PNG_ROWS), width: 16, height: 16, components: 1, predictor: 12 };
  /** The first pixel of the averaged picture, put into a canvas last. */
  const firstPixel = () => Array.from(puts.at(-1)!.subarray(0, 4));

  it.each<[string, string, unknown]>([
    ["a fitted one", "R", { image: colourOnly, mask: null, width: 4, height: 4 }],
    ["one under a soft mask with PNG rows, with its mask", "SF", { image: colourOnly, mask: pngMask, width: 4, height: 4 }],
  ])("hands the host %s: its compressed streams and their layout, and the size it is made at", async (_name, name, call) => {
    hostFlate.answer = { colour: [0, 255, 0, 200] };
    const [[image]] = await drawAll(imagePdf(placed(name)));
    expect(hostFlate.calls).toEqual([call]);
    expect(image).toMatchObject({ width: 4, ref: null });
    expect(firstPixel()).toEqual([0, 255, 0, 200]);
  });

  it.each<[string, "fails" | "throws"]>([
    ["fails", "fails"],
    ["throws", "throws"],
  ])("is averaged by PDF.js, from streams the ask left where they were, when the host %s", async (_name, answer) => {
    const [[own]] = await drawAll(imagePdf(placed("SF")));
    const ownPixels = Array.from(puts.at(-1)!);
    hostFlate.answer = answer;
    const [[image]] = await drawAll(imagePdf(placed("SF")));
    expect(image).toMatchObject({ width: 4, ref: null });
    expect(own).toMatchObject({ width: 4 });
    expect(Array.from(puts.at(-1)!)).toEqual(ownPixels);
    // The mask's rows are 254 down to 240 after the filter byte: not transparent.
    expect(firstPixel()[3]).toBeGreaterThan(200);
  });

  it.each<[string, string]>([
    ["an image without Flate", "S"],
    ["a JPEG under a soft mask", "SJ"],
  ])("never hands the host %s", async (_name, name) => {
    hostFlate.answer = { colour: [0, 255, 0, 200] };
    await drawAll(imagePdf(placed(name)));
    expect(hostFlate.calls).toEqual([]);
  });
});

describe("the JPEG decoder", () => {
  it.each<[string, string, unknown[]]>([
    ["on the page", placed("J"), [{ ctm: PLACED, frameWidth: 16, frameHeight: 16 }]],
    ["in a form", "/FJ Do", [{ ctm: PLACED, frameWidth: 16, frameHeight: 16 }]],
  ])("is told where a JPEG %s is drawn", async (_name, content, placements) => {
    await drawAll(imagePdf(content));
    expect(jpeg.placements).toEqual(placements);
  });

  it.each<[number, string | null]>([
    [8, null],
    [16, "12R"],
  ])("leaves a JPEG decoded %i pixels wide of 16 for other pages to copy by ref %s", async (width, ref) => {
    jpeg.placedWidth = width;
    const [[image]] = await drawAll(imagePdf(placed("J")));
    expect(image.ref).toBe(ref);
  });
});
