// JPEG scans drawn through the engine's own decoder (the PDF.js worker's
// ImageDecoder stand-in) must look like PDF.js's JavaScript decoder draws them.
// Each generated scan is drawn both ways in the real window at its full
// height and compared pixel by pixel.
import assert from "node:assert/strict";
import { spawnSync } from "node:child_process";
import { join } from "node:path";
import { after, before, describe, test } from "node:test";
import { startApp, tempDir } from "./harness.mjs";

function run(command, args) {
  const result = spawnSync(command, args, { encoding: "utf8" });
  assert.equal(result.status, 0, `${command}: ${result.stderr}`);
}

/** A scanned page: paper, lines of "words", noise; grey or in colour (with a photo-like gradient). */
function makeScan(dir, name, colour) {
  const jpeg = join(dir, `${name}.jpg`);
  const words = [];
  for (let y = 140; y < 1600; y += 44) {
    for (let x = 120; x < 1080; x += 90 + ((x * 7 + y) % 60)) words.push(`rectangle ${x},${y} ${x + 60 + ((x + y) % 40)},${y + 20}`);
  }
  const args = ["-size", "1240x1754", colour ? "gradient:#f4e9d0-#9ab8d8" : "xc:#ece6da"];
  if (colour) args.push("-fill", "#c0392b", "-draw", "circle 900,400 1050,520", "-fill", "#1e7a46", "-draw", "rectangle 150,1300 600,1650");
  args.push("-fill", "#2a2622", "-draw", words.join(" "), "-seed", "7", "-attenuate", "0.4", "+noise", "Gaussian");
  if (!colour) args.push("-colorspace", "Gray");
  args.push("-quality", "85", jpeg);
  run("convert", args);
  const pdf = join(dir, `${name}.pdf`);
  run("img2pdf", ["-o", pdf, jpeg]);
  return pdf;
}

/** Draws page 1 with the page's own renderPage and with PDF.js's own decoder; compares the pixels. */
const COMPARE = `async (path) => {
  const { pdf, pdfjs, commands } = window.leafwendTest;
  const pixelsOf = (canvas) => canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data;
  const doc = await pdf.openDocument(path);
  const height = 1754; // the scan's own rows: one image pixel per canvas pixel
  let t = performance.now();
  const native = await pdf.renderPage(doc, 0, height);
  const nativeMs = performance.now() - t;
  await pdf.closeDocument(doc);

  const { size } = await commands.fileInfo(path);
  const data = await commands.readRange(path, 0, size);
  const task = pdfjs.getDocument({ ...pdfjs.documentOptions(location.href), data, isImageDecoderSupported: false });
  const page = await (await task.promise).getPage(1);
  const viewport = page.getViewport({ scale: height / page.getViewport({ scale: 1 }).height });
  const stock = document.createElement('canvas');
  stock.width = native.width;
  stock.height = native.height;
  t = performance.now();
  await page.render({ canvas: stock, viewport }).promise;
  const stockMs = performance.now() - t;
  await task.destroy();

  const a = pixelsOf(native);
  const b = pixelsOf(stock);
  let sum = 0, far = 0, ink = 0, chroma = 0, samples = 0;
  for (let i = 0; i < a.length; i += 4) {
    for (let c = 0; c < 3; c++) {
      const d = Math.abs(a[i + c] - b[i + c]);
      sum += d;
      if (d > 24) far++;
      samples++;
    }
    if (a[i] < 100) ink++;
    chroma = Math.max(chroma, Math.abs(a[i] - a[i + 2]));
  }
  return { width: native.width, height: native.height, mean: sum / samples, far: far / samples,
    ink: ink / (a.length / 4), chroma, nativeMs, stockMs };
}`;

describe("JPEG scans through the engine's decoder", () => {
  let app;
  let scratch;
  const scans = {};

  before(async () => {
    scratch = tempDir("leafwend-jpeg-");
    scans.grey = makeScan(scratch.path, "grey", false);
    scans.colour = makeScan(scratch.path, "colour", true);
    app = await startApp();
    await app.session.cmd("POST", "/timeouts", { script: 120000 });
    await app.session.waitFor("() => !!window.leafwendTest");
  });

  after(async () => {
    await app?.stop();
    scratch?.remove();
  });

  for (const [name, limits] of [
    ["grey", { mean: 1, far: 0.002, colour: false }],
    ["colour", { mean: 2, far: 0.01, colour: true }],
  ]) {
    test(`a ${name} scan looks as PDF.js's own decoder draws it`, async (t) => {
      const result = await app.session.evaluate(COMPARE, [scans[name]]);
      assert.ok(result.ok, result.error);
      const r = result.value;
      t.diagnostic(`${r.width} x ${r.height}: mean difference ${r.mean.toFixed(3)}, far ${(r.far * 100).toFixed(3)}%, ` +
        `engine decoder ${r.nativeMs.toFixed(0)} ms, PDF.js decoder ${r.stockMs.toFixed(0)} ms`);
      assert.equal(r.height, 1754);
      // Not two blank pictures: the words are there, and the colour scan has colour.
      assert.ok(r.ink > 0.02, `ink ${r.ink}`);
      assert.equal(r.chroma > 60, limits.colour, `chroma ${r.chroma}`);
      // Two runs of one decoder agree to the bit; a difference shows the engine's decoder drew it.
      assert.ok(r.mean > 0, "the picture came from PDF.js's own decoder");
      assert.ok(r.mean < limits.mean, `mean difference ${r.mean}`);
      assert.ok(r.far < limits.far, `share of pixels far apart ${r.far}`);
    });
  }
});
