// JPEG scans drawn through the engine's own decoder (the PDF.js worker's
// ImageDecoder stand-in) or, drawn smaller, the host's, bilevel scans shrunk
// in the worker, and lossless and JPEG 2000 scans made at their drawn size
// must look like PDF.js's own code draws them.
// Each generated scan is drawn both ways in the real window at its full
// height and compared pixel by pixel.
import assert from "node:assert/strict";
import { readFileSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { after, before, describe, test } from "node:test";
import { makeCcittPage } from "./fixtures-ccitt.mjs";
import { fullPageImage, makePdf, packedBits } from "./fixtures-pdf.mjs";
import { makeScan } from "./fixtures-scan.mjs";
import { appForTests, CORPUS, tempDir } from "./harness.mjs";

/**
 * The same scan as one image object shown on two pages: PDF.js keeps such an
 * image for the whole document.
 */
function makeSharedImagePdf(dir, jpegPath, width, height) {
  const image = { name: "Im0", width, height, jpeg: readFileSync(jpegPath) };
  const page = { width: width / 2, height: height / 2, content: fullPageImage("Im0", width / 2, height / 2), images: [image] };
  const pdf = join(dir, "shared.pdf");
  writeFileSync(pdf, makePdf({ pages: [page, page] }));
  return pdf;
}

describe("JPEG scans through the engine's decoder", () => {
  const scratch = tempDir("leafwend-jpeg-");
  const scans = {};
  before(() => {
    scans.grey = makeScan(scratch.path, "grey");
    scans.colour = makeScan(scratch.path, "colour", { colour: true });
    scans.shared = makeSharedImagePdf(scratch.path, join(scratch.path, "grey.jpg"), 1240, 1754);
  });
  const app = appForTests({ scriptTimeout: 120000, ready: "hook" });
  after(() => scratch.remove());

  /**
   * Renders, compares, and checks the picture is the scan's, as PDF.js's own
   * decoder draws it. `groups` as compareWithPdfjs in page/src/app/automation.ts
   * takes them: each group's renders started together (or "after" so many ms),
   * the groups one after another.
   */
  async function compare(t, path, groups, limits) {
    await app.session.evaluate("() => window.leafwendTest.commandLog.clear()");
    const result = await app.probe("compareWithPdfjs", path, groups);
    assert.ok(result.ok, result.error);
    const r = result.value;
    t.diagnostic(`${r.width} x ${r.height} from ${r.bitmaps.join(", ")}: mean difference ${r.mean.toFixed(3)}, ` +
      `far ${(r.far * 100).toFixed(3)}%, sharpness ${r.sharpness.toFixed(3)} of PDF.js's, engine decoder ${r.nativeMs.toFixed(0)} ms`);
    assert.ok(Math.abs(r.height - groups.at(-1).at(-1).height) <= 1, `height ${r.height}`);
    // Not two blank pictures: the words are there, and the colour scan has colour.
    assert.ok(r.ink > 0.02, `ink ${r.ink}`);
    assert.equal(r.chroma > 60, limits.colour, `chroma ${r.chroma}`);
    // Two runs of one decoder agree to the bit; a difference shows the engine's decoder drew it.
    assert.ok(r.mean > 0, "the picture came from PDF.js's own decoder");
    assert.ok(r.mean < limits.mean, `mean difference ${r.mean}`);
    assert.ok(r.far < limits.far, `share of pixels far apart ${r.far}`);
    assert.ok(r.sharpness > 0.95, `sharpness ${r.sharpness} of PDF.js's`);
    return r;
  }

  /** The host's JPEG decodes since the last compare: the answer's bytes, or its error. */
  const hostDecodes = async () =>
    (await app.session.evaluate("() => window.leafwendTest.commandLog.records()")).value
      .filter((record) => record.name === "jpeg_decode")
      .map((record) => record.error ?? record.bytes);

  const FULL = "1240x1754";
  const GREY = { mean: 1, far: 0.002, colour: false };
  const COLOUR = { mean: 2, far: 0.01, colour: true };

  for (const [name, limits] of [
    ["grey", GREY],
    ["colour", COLOUR],
  ]) {
    test(`a ${name} scan looks as PDF.js's own decoder draws it`, async (t) => {
      // At the scan's own rows: one image pixel per canvas pixel.
      const r = await compare(t, scans[name], [[{ page: 0, height: 1754 }]], limits);
      assert.deepEqual(r.bitmaps, [FULL]);
      assert.deepEqual(await hostDecodes(), [], "a scan drawn whole is the engine's to decode");
    });

    test(`a ${name} scan drawn at under half its size is decoded smaller and looks the same`, async (t) => {
      // PDF.js would halve it itself before drawing; the worker decodes it at that half. The
      // engine's scaled decode filters a little differently from PDF.js's halving on the
      // processor (about 1.5 on average; 1.1 when PDF.js's bitmaps went through the GPU):
      // no pixel far off.
      const r = await compare(t, scans[name], [[{ page: 0, height: 800 }]], { ...limits, mean: 2, far: 0.0001 });
      assert.deepEqual(r.bitmaps, ["620x877"]);
      // The host's decoder halved it while decoding: the head, then grey or RGB pixels.
      assert.deepEqual(await hostDecodes(), [12 + 620 * 877 * (limits.colour ? 3 : 1)]);
    });
  }

  // Zooming renders a page far larger while its reading-size render may still run:
  // the large render must get the whole scan, never the small decode.
  for (const [name, groups] of [
    ["after a small render of the same page", [[{ page: 0, height: 700 }], [{ page: 0, height: 3000 }]]],
    // Started once the small render's decode is under way, and again at once.
    ["while a small render of the same page is in flight", [[{ page: 0, height: 700 }, { page: 0, height: 3000, after: 40 }]]],
    ["started with a small render of the same page", [[{ page: 0, height: 700 }, { page: 0, height: 3000 }]]],
  ]) {
    test(`a zoomed render is as sharp as PDF.js's own ${name}`, async (t) => {
      const r = await compare(t, scans.grey, groups, GREY);
      assert.deepEqual(r.bitmaps, [FULL]);
    });
  }

  test("an image shown on two pages is kept whole for the document, so a zoom of either stays sharp", async (t) => {
    // The second page makes PDF.js keep the image for the whole document (copying the first page's
    // if it still has it); then a zoom of the first reuses it.
    const groups = [[{ page: 0, height: 600 }], [{ page: 1, height: 600 }], [{ page: 0, height: 3000 }]];
    const r = await compare(t, scans.shared, groups, GREY);
    assert.deepEqual(r.bitmaps, [FULL]);
  });
});

// A bilevel scan (one bit a pixel: a grey image or an image mask, CCITT or
// Flate) is shrunk in the worker to the size it is drawn at, instead of being
// spread into full-size canvases by PDF.js. It must look as PDF.js draws it,
// whichever way its bits are decoded, and stay sharp when zoomed.
describe("bilevel scans shrunk to their drawn size", () => {
  const scratch = tempDir("leafwend-bilevel-");
  const books = {};
  // A 600 dpi letter page: 5100 x 6600 pixels over 612 x 792 units.
  const [W, H] = [5100, 6600];
  /** Lines of words made of thin strokes: detail finer than the page is drawn at. */
  const ink = (x, y) => y % 100 < 60 && y > 300 && y < H - 300 && x > 300 && x < W - 300 &&
    (x + 37 * Math.floor(y / 100)) % 420 < 360 && x % 12 < 5;

  before(() => {
    const write = (name, image, content = "q 612 0 0 792 0 0 cm /Im0 Do Q") => {
      const path = join(scratch.path, `${name}.pdf`);
      writeFileSync(path, makePdf({ pages: [{ width: 612, height: 792, content, images: [{ name: "Im0", width: W, height: H, ...image }] }] }));
      return path;
    };
    // Ink as zero bits, as PDF.js reads them by default, and as one bits for inverted decoding.
    const zeroInk = packedBits(W, H, (x, y) => !ink(x, y));
    const oneInk = packedBits(W, H, ink);
    const filled = "0.1 0.3 0.8 rg q 612 0 0 792 0 0 cm /Im0 Do Q";
    books.grey = write("grey", { bits: zeroInk });
    books.greyInverted = write("grey-inverted", { bits: oneInk, decodeInverted: true });
    books.mask = write("mask", { bits: zeroInk, imageMask: true }, filled);
    books.maskInverted = write("mask-inverted", { bits: oneInk, imageMask: true, decodeInverted: true }, filled);
    books.ccitt = makeCcittPage(scratch.path);
    books.corpus = join(CORPUS, "freeculture.pdf");
  });
  const app = appForTests({ scriptTimeout: 180000, ready: "hook" });
  after(() => scratch.remove());

  const LETTER_1080 = "1275x1650";
  for (const [name, book, page, height, fitted, whole] of [
    ["a one-bit grey page", "grey", 0, 1080, LETTER_1080, `${W}x${H}`],
    ["a one-bit grey page whose bits are decoded inverted", "greyInverted", 0, 1080, LETTER_1080, `${W}x${H}`],
    ["a CCITT page from img2pdf", "ccitt", 0, 1080, LETTER_1080, `${W}x${H}`],
    ["an image mask filled in colour", "mask", 0, 1080, LETTER_1080, `${W}x${H}`],
    ["an image mask whose bits are decoded inverted", "maskInverted", 0, 1080, LETTER_1080, `${W}x${H}`],
    // A 9258 x 12259 CCITT mask over most of page 255 of the corpus book.
    ["a book's cartoon, a CCITT image mask", "corpus", 254, 1080, "579x767", "9258x12259"],
    // Zoomed in, the same is shrunk less and stays as sharp as PDF.js draws it.
    ["the same cartoon zoomed in", "corpus", 254, 3000, "2315x3065", "9258x12259"],
  ]) {
    test(`${name} drawn ${height} px tall is shrunk to ${fitted} and looks as PDF.js draws it`, async (t) => {
      const result = await app.probe("compareWithPdfjs", books[book], [[{ page, height }]]);
      assert.ok(result.ok, result.error);
      const r = result.value;
      t.diagnostic(`${r.width} x ${r.height}, bitmaps ${r.anyBitmaps.join(", ")}: mean difference ${r.mean.toFixed(3)}, ` +
        `far ${(r.far * 100).toFixed(3)}%, sharpness ${r.sharpness.toFixed(3)} of PDF.js's, ${r.nativeMs.toFixed(0)} ms`);
      assert.ok(r.anyBitmaps.includes(fitted), `drawn from ${r.anyBitmaps}`);
      assert.ok(!r.anyBitmaps.includes(whole), "the whole image reached the page");
      assert.ok(r.ink > 0.05, `ink ${r.ink}`);
      assert.ok(r.mean < 3, `mean difference ${r.mean}`);
      assert.ok(r.far < 0.02, `share of pixels far apart ${r.far}`);
      assert.ok(r.sharpness > 0.95, `sharpness ${r.sharpness} of PDF.js's`);
    });
  }
});

// Lossless colour and grey scans (Flate, as from PNG) and a colour image under a
// soft mask are made at the size PDF.js would halve them down to, averaged by
// the host as PDF.js's own averaging code does, instead of whole; a JPEG 2000
// scan is decoded at that size.
describe("lossless and JPEG 2000 scans made at their drawn size", () => {
  const scratch = tempDir("leafwend-lossless-");
  const books = {};
  before(() => {
    books.colour = makeScan(scratch.path, "colour", { colour: true, type: "png" });
    books.grey = makeScan(scratch.path, "grey", { type: "png" });
    books.jpx = makeScan(scratch.path, "jpx", { colour: true, type: "jp2" });
    // Words on a colour gradient; see-through in a band (half) and a block (wholly) at the top.
    const [W, H] = [1240, 1754];
    const rgb = Buffer.alloc(W * H * 3);
    const alpha = Buffer.alloc(W * H, 255);
    for (let y = 0; y < H; y++) {
      for (let x = 0; x < W; x++) {
        const word = y % 44 < 20 && y > 140 && x > 120 && x < W - 120 && (x + 13 * Math.floor(y / 44)) % 90 < 64 && x % 7 < 4;
        const i = (y * W + x) * 3;
        rgb[i] = word ? 30 : 240 - (x * 60) / W;
        rgb[i + 1] = word ? 26 : 200 + (y * 40) / H;
        rgb[i + 2] = word ? 20 : 150 + (x * 90) / W;
        if (y > 300 && y < 500) alpha[y * W + x] = 110;
        if (y < 120 && x < 400) alpha[y * W + x] = 0;
      }
    }
    const path = join(scratch.path, "masked.pdf");
    writeFileSync(path, makePdf({ pages: [{ width: W / 2, height: H / 2, content: fullPageImage("Im0", W / 2, H / 2), images: [{ name: "Im0", width: W, height: H, rgb, alpha }] }] }));
    books.masked = path;
    // A colour JPEG scan under the same mask: PDF.js decodes such a JPEG itself, whole, to average it down.
    makeScan(scratch.path, "colour-jpeg", { colour: true });
    const jpeg = readFileSync(join(scratch.path, "colour-jpeg.jpg"));
    books.maskedJpeg = join(scratch.path, "masked-jpeg.pdf");
    writeFileSync(books.maskedJpeg, makePdf({ pages: [{ width: W / 2, height: H / 2, content: fullPageImage("Im0", W / 2, H / 2), images: [{ name: "Im0", width: W, height: H, jpeg, colour: true, alpha }] }] }));
    // The same picture without the mask, on its side across a landscape page.
    books.turned = join(scratch.path, "turned.pdf");
    const turned = `q 0 ${W / 2} ${-H / 2} 0 ${H / 2} 0 cm /Im0 Do Q`;
    writeFileSync(books.turned, makePdf({ pages: [{ width: H / 2, height: W / 2, content: turned, images: [{ name: "Im0", width: W, height: H, rgb }] }] }));
  });
  const app = appForTests({ scriptTimeout: 120000, ready: "hook" });
  after(() => scratch.remove());

  const WHOLE = "1240x1754";
  const SAME = { mean: 2, far: 0.01 };
  // The codec's own lower level is a different low-pass from PDF.js's halving:
  // edges a little sharper and placed a fraction of a pixel apart, so edge
  // pixels differ; the page as a whole does not.
  const LEVEL = { mean: 6, far: 0.05 };
  // Host calls: JPEG decodes, then Flate averages.
  for (const [name, book, groups, drawnFrom, limits = SAME, [hostDecodes, hostAverages] = [0, 1]] of [
    ["a colour scan drawn at under half its size", "colour", [[{ page: 0, height: 800 }]], "620x877"],
    // Its pixels come from the host's decoder at half its size, then PDF.js's averaging.
    ["a colour JPEG under a soft mask drawn at under half its size", "maskedJpeg", [[{ page: 0, height: 800 }]], "620x877", SAME, [1, 0]],
    ["a grey scan drawn at under half its size", "grey", [[{ page: 0, height: 800 }]], "620x877"],
    ["a colour image under a soft mask drawn at under half its size", "masked", [[{ page: 0, height: 800 }]], "620x877"],
    ["a colour image turned on its side drawn at under half its size", "turned", [[{ page: 0, height: 400 }]], "620x877"],
    // Decoded at the next resolution level down instead of whole.
    ["a JPEG 2000 colour scan drawn at under half its size", "jpx", [[{ page: 0, height: 800 }]], "620x877", LEVEL, [0, 0]],
    // A zoom after a small render of the same page gets the whole image, not the small one.
    ["a colour scan zoomed to its own rows after a small render", "colour", [[{ page: 0, height: 700 }], [{ page: 0, height: 1754 }]], WHOLE],
  ]) {
    test(`${name} is drawn from ${drawnFrom} and looks as PDF.js draws it`, async (t) => {
      await app.session.evaluate("() => window.leafwendTest.commandLog.clear()");
      const result = await app.probe("compareWithPdfjs", books[book], groups);
      assert.ok(result.ok, result.error);
      const r = result.value;
      t.diagnostic(`${r.width} x ${r.height} from ${r.bitmaps.join(", ")}: mean difference ${r.mean.toFixed(3)}, ` +
        `far ${(r.far * 100).toFixed(3)}%, sharpness ${r.sharpness.toFixed(3)} of PDF.js's, ${r.nativeMs.toFixed(0)} ms`);
      assert.deepEqual(r.bitmaps, [drawnFrom]);
      assert.ok(r.ink > 0.02, `ink ${r.ink}`);
      assert.ok(r.mean < limits.mean, `mean difference ${r.mean}`);
      assert.ok(r.far < limits.far, `share of pixels far apart ${r.far}`);
      assert.ok(r.sharpness > 0.95, `sharpness ${r.sharpness} of PDF.js's`);
      const records = (await app.session.evaluate("() => window.leafwendTest.commandLog.records()")).value;
      const answered = (command) => records.filter((record) => record.name === command && !record.error).length;
      assert.equal(answered("jpeg_decode"), hostDecodes);
      assert.equal(answered("flate_image"), hostAverages);
    });
  }
});
