// PDF loading in the real window: the page's own PDF modules, reading through
// the real host, on real-world and generated files.
import assert from "node:assert/strict";
import { spawnSync } from "node:child_process";
import { readdirSync, readFileSync, unlinkSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { after, describe, test } from "node:test";
import { bandedGrey, fullPageImage, leftHalfRed, makePdf } from "./fixtures-pdf.mjs";
import { appForTests, CORPUS, tempDir } from "./harness.mjs";

const MiB = 1048576;

/** Non-white pixels of page 1 as mutool draws it at the given height, as a share of all pixels. */
function referenceInk(path, height, scratch) {
  const out = join(scratch, "reference.ppm");
  const run = spawnSync("mutool", ["draw", "-q", "-h", String(height), "-o", out, path, "1"], { encoding: "utf8" });
  assert.equal(run.status, 0, run.stderr);
  const data = readFileSync(out);
  // P6\n<w> <h>\n255\n<rgb...>
  const header = data.subarray(0, 64).toString("latin1").split("\n");
  const [width, rows] = header[1].split(" ").map(Number);
  const pixels = data.subarray(header[0].length + header[1].length + header[2].length + 3);
  let ink = 0;
  for (let i = 0; i < pixels.length; i += 3) if (pixels[i] < 200 || pixels[i + 1] < 200 || pixels[i + 2] < 200) ink++;
  return ink / (width * rows);
}

// Every file of the shared corpus: page count and first-page size in points as
// PDF.js shows it (after /Rotate). `blank` pages must render without ink.
const RENDERS = "renders";
const DAMAGED = "damaged"; // may fail, with PDF.js's error
const PASSWORD = "password";
const CORPUS_TABLE = [
  { file: "TAMReview.pdf", expect: RENDERS, pages: 23, size: [595, 842] },
  { file: "alphatrans.pdf", expect: RENDERS, pages: 1, size: [595.28, 841.89] },
  { file: "bitmap-mmr.pdf", expect: RENDERS, pages: 1, size: [399, 400] },
  { file: "bug_jpx.pdf", expect: RENDERS, pages: 1, size: [612, 792] },
  { file: "ccitt_EndOfBlock_false.pdf", expect: RENDERS, pages: 1, size: [595.2756, 841.8898] },
  { file: "empty.pdf", expect: RENDERS, pages: 1, size: [612, 792], blank: true },
  { file: "freeculture.pdf", expect: RENDERS, pages: 352, size: [489.6, 734.4] },
  // /Rotate 90 on a letter page: PDF.js shows it landscape.
  { file: "hello_world_rotated.pdf", expect: RENDERS, pages: 5, size: [792, 612] },
  { file: "images.pdf", expect: RENDERS, pages: 1, size: [612, 792] },
  { file: "issue5994.pdf", expect: RENDERS, pages: 1, size: [200, 160] },
  { file: "jbig2_symbol_offset.pdf", expect: RENDERS, pages: 1, size: [595.2756, 841.8898] },
  { file: "jp2k-resetprob.pdf", expect: RENDERS, pages: 1, size: [30, 20.25] },
  { file: "rotation.pdf", expect: RENDERS, pages: 2, size: [612, 792] },
  { file: "scan-bad.pdf", expect: DAMAGED, pages: 1, size: [612, 792] },
  { file: "helloworld-bad.pdf", expect: DAMAGED, pages: 1, size: [200, 200] },
  { file: "xref_command_missing.pdf", expect: DAMAGED, pages: 1, size: [200, 50] },
  { file: "issue6010_1.pdf", expect: PASSWORD },
];

/** PDF.js reports its failures as exceptions of its own, named after their kind. */
const PDFJS_ERROR = /^(InvalidPDFException|FormatError|UnknownErrorException|ResponseException)$/;

describe("PDF loading in the real window", () => {
  const files = tempDir();
  // Page steps are bounded in the page; WebDriver's own limit (30 s) must lie above them.
  const app = appForTests({ scriptTimeout: 150000, ready: "hook" });
  after(() => files.remove());

  test("the table covers every corpus file", () => {
    const onDisk = readdirSync(CORPUS).filter((name) => name.endsWith(".pdf")).sort();
    assert.deepEqual(CORPUS_TABLE.map((row) => row.file).sort(), onDisk);
  });

  describe("corpus: page 1 of every file, or the failure it must give", () => {
    const HEIGHT = 400;
    for (const row of CORPUS_TABLE) {
      test(row.file, async () => {
        const path = join(CORPUS, row.file);
        // Page 1 drawn HEIGHT px tall, each step bounded: the facts and the ink, or the failure.
        const result = await app.probe("drawFirstPage", path, HEIGHT);
        assert.equal(result.ok, true, result.error);
        const value = result.value;
        assert.equal(value.open?.timedOut ?? value.render?.timedOut, undefined, `${row.file} hung`);

        if (row.expect === PASSWORD) {
          assert.deepEqual(value.open, { error: { name: "PasswordException", message: "No password given" } });
          return;
        }
        if (row.expect === DAMAGED && value.open) {
          assert.match(value.open.error.name, PDFJS_ERROR, JSON.stringify(value.open));
          return;
        }
        assert.equal(value.open, undefined, JSON.stringify(value.open));
        if (row.expect === DAMAGED && value.render) {
          assert.match(value.render.error.name, PDFJS_ERROR, JSON.stringify(value.render));
          return;
        }
        assert.equal(value.render, undefined, JSON.stringify(value.render));

        const [width, height] = row.size;
        const aspect = width / height;
        assert.equal(value.opened.pageCount, row.pages);
        assert.ok(Math.abs(value.opened.pageAspect - aspect) < 1e-3 * aspect, `aspect ${value.opened.pageAspect}`);
        assert.equal(value.opened.isLandscape, aspect > 1);
        assert.equal(value.drawn.height, HEIGHT);
        assert.ok(
          value.drawn.width <= HEIGHT * aspect + 1e-6 && value.drawn.width > HEIGHT * aspect - 1,
          `width ${value.drawn.width} for aspect ${aspect}`,
        );
        if (row.expect !== RENDERS) return;
        const pixels = value.drawn.width * value.drawn.height;
        const reference = referenceInk(path, HEIGHT, files.path);
        if (row.blank) {
          assert.equal(value.drawn.ink, 0);
        } else {
          // Another renderer's picture of the same page: the share of inked
          // pixels must agree, so dropped images or text show up.
          const share = value.drawn.ink / pixels;
          assert.ok(share > 0, "nothing drawn");
          assert.ok(Math.abs(share - reference) <= 0.35 * reference + 0.002, `ink ${share} vs reference ${reference}`);
        }
      });
    }
  });

  /** Opens a file with the command log cleared; returns what the open and one render cost. */
  const openAndDraw = (path, height, samples) => app.probe("openAndDraw", path, height, samples);

  const reads = (records) => records.filter((r) => r.name === "read_range");
  const isRed = ([r, g, b]) => r > 200 && g < 60 && b < 60;
  const isWhite = ([r, g, b]) => r > 240 && g > 240 && b > 240;

  test("a file read in ranges draws its JPEG 2000 and JBIG2 pictures as the whole file does", async () => {
    // The decoders' wasm comes through the same resource reads as the page-tree windows.
    for (const name of ["bug_jpx.pdf", "jbig2_symbol_offset.pdf"]) {
      const source = readFileSync(join(CORPUS, name));
      const xref = /startxref\s+(\d+)\s+%%EOF\s*$/.exec(source.toString("latin1"))?.[1];
      assert.ok(xref, `${name} ends with its startxref`);
      // The same document behind a long comment, so that it is read in ranges.
      const padded = join(files.path, `ranged-${name}`);
      const comment = Buffer.from(`\n%${"x".repeat(9 * MiB)}\nstartxref\n${xref}\n%%EOF\n`, "latin1");
      writeFileSync(padded, Buffer.concat([source, comment]));
      const [whole, ranged] = [await app.probe("drawFirstPage", join(CORPUS, name), 400), await app.probe("drawFirstPage", padded, 400)];
      assert.equal(ranged.ok, true, ranged.error);
      assert.equal(ranged.value.open, undefined, JSON.stringify(ranged.value.open));
      assert.ok(whole.value.drawn.ink > 0, `${name}: nothing drawn`);
      assert.equal(ranged.value.drawn.ink, whole.value.drawn.ink, name);
    }
  });

  test("8 MiB boundary: whole file in one read up to 8 MiB, ranges one byte above", async () => {
    const cases = [
      // A square page, and a landscape one through the range transport.
      { size: 8 * MiB, width: 500, height: 500, landscape: false, whole: true },
      { size: 8 * MiB + 1, width: 800, height: 600, landscape: true, whole: false },
    ];
    for (const c of cases) {
      const path = join(files.path, `boundary-${c.size}.pdf`);
      const bytes = makePdf({ pages: [{ width: c.width, height: c.height, content: leftHalfRed(c.width, c.height) }], padTo: c.size });
      writeFileSync(path, bytes);
      assert.equal(bytes.length, c.size);

      const drawHeight = 300;
      const drawWidth = Math.floor((drawHeight * c.width) / c.height);
      const result = await openAndDraw(path, drawHeight, [[Math.floor(drawWidth / 4), 150], [Math.floor((drawWidth * 3) / 4), 150]]);
      assert.equal(result.ok, true, result.error);
      const v = result.value;
      assert.equal(v.open ?? v.render, undefined, JSON.stringify(v.open ?? v.render));
      assert.equal(v.isLandscape, c.landscape);
      assert.deepEqual([v.drawn.width, v.drawn.height], [drawWidth, drawHeight]);
      assert.ok(isRed(v.drawn.samples[0]) && isWhite(v.drawn.samples[1]), JSON.stringify(v.drawn.samples));

      assert.equal(v.atOpen.filter((r) => r.name === "file_info").length, 1, `${c.size}: one file_info`);
      assert.ok(v.all.every((r) => r.error === undefined), JSON.stringify(v.all));
      const atOpen = reads(v.atOpen);
      const all = reads(v.all);
      if (c.whole) {
        assert.deepEqual(
          all.map((r) => [r.args.offset, r.args.length, r.bytes]),
          [[0, c.size, c.size]],
          `${c.size}: one read of the whole file, nothing more to render`,
        );
      } else {
        assert.deepEqual([atOpen[0].args.offset, atOpen[0].args.length, atOpen[0].bytes], [0, MiB, MiB]);
        for (const r of all.slice(1)) {
          const { offset, length } = r.args;
          assert.equal(offset % 524288, 0, `unaligned read at ${offset}`);
          assert.ok(length % 524288 === 0 || offset + length === c.size, `read of ${length} at ${offset}`);
        }
        // Only what is drawn is read: never the padding in the middle.
        const total = all.reduce((sum, r) => sum + r.bytes, 0);
        assert.ok(all.length >= 2 && total < c.size / 2, `${all.length} reads, ${total} bytes`);
      }
    }
  });

  test("a range request over the host's 32 MiB answer limit arrives whole", async () => {
    // One 40 MB raw image: PDF.js asks for the whole stream in one request.
    const bands = 10;
    const level = (band) => 20 + band * 23;
    const path = join(files.path, "big-stream.pdf");
    writeFileSync(
      path,
      makePdf({
        pages: [{
          width: 400,
          height: 1000,
          content: fullPageImage("Im0", 400, 1000),
          images: [{ name: "Im0", width: 4000, height: 10000, grey: bandedGrey(4000, 10000, bands, level) }],
        }],
      }),
    );
    const centres = Array.from({ length: bands }, (_, band) => [200, band * 100 + 50]);
    const result = await openAndDraw(path, 1000, centres);
    assert.equal(result.ok, true, result.error);
    const v = result.value;
    assert.equal(v.open ?? v.render, undefined, JSON.stringify(v.open ?? v.render));
    // The last stripes lie behind the first 32 MiB of the request.
    assert.deepEqual(
      v.drawn.samples.map(([r]) => Math.round(r / 4)),
      centres.map((_, band) => Math.round(level(band) / 4)),
      JSON.stringify(v.drawn.samples),
    );
    const all = reads(v.all);
    assert.ok(all.every((r) => r.error === undefined && r.bytes === r.args.length), JSON.stringify(all));
    const limit = 33554432;
    const cut = all.find((r) => r.args.length === limit);
    assert.ok(cut, `no read at the limit: ${JSON.stringify(all.map((r) => r.args))}`);
    assert.ok(
      all.some((r) => r.args.offset === cut.args.offset + limit),
      "the request did not go on behind the limit",
    );
  });

  test("a file deleted while open: every render settles", async () => {
    // Twelve pages of 1 MiB images: most bytes are still on disk after page 1.
    const pages = Array.from({ length: 12 }, (_, i) => ({
      width: 300,
      height: 300,
      content: fullPageImage("Im0", 300, 300),
      images: [{ name: "Im0", width: 1024, height: 1024, grey: bandedGrey(1024, 1024, 4, (band) => (i * 20 + band * 5) % 200) }],
    }));
    const cases = [
      // Read whole: the open document needs the file no more.
      { name: "small", pages: pages.slice(0, 4), ranged: false },
      { name: "large", pages, ranged: true },
    ];
    for (const c of cases) {
      const path = join(files.path, `deleted-${c.name}.pdf`);
      const bytes = makePdf({ pages: c.pages });
      writeFileSync(path, bytes);
      assert.equal(bytes.length > 8 * MiB, c.ranged);

      // Page 1 drawn and the document held open, with a picture cache on it.
      const opened = await app.probe("openForDeletion", path);
      assert.deepEqual(opened, { ok: true, value: { width: 300 } }, c.name);
      unlinkSync(path);

      // Every other page, rendered straight and through the cache at once, then a close and an open again.
      const result = await app.probe("renderAfterDeletion", path, c.pages.length);
      assert.equal(result.ok, true, result.error);
      const v = result.value;
      const timedOut = [...v.straight, ...v.cached, v.close, v.reopen].filter((r) => r.rejected?.timedOut);
      assert.deepEqual(timedOut, [], `${c.name}: renders that never settled`);
      assert.deepEqual(v.reopen, { rejected: { error: { name: "string", message: "No such file or directory (os error 2)" } } });
      assert.deepEqual(v.close, { resolved: null });
      if (c.ranged) {
        // The bytes are gone: no picture, and the document says it can render no more.
        assert.ok(v.straight.every((r) => r.rejected), JSON.stringify(v.straight));
        assert.ok(v.cached.every((r) => r.resolved === null), JSON.stringify(v.cached));
        assert.equal(v.stillOpen, false);
      } else {
        assert.ok([...v.straight, ...v.cached].every((r) => r.resolved === 300), JSON.stringify(v));
        assert.equal(v.stillOpen, true);
      }
    }
  });

  test("a book whose pages lie far apart opens with its page-tree nodes read in batches", async () => {
    // Forty pages, each followed by its own 600 KB image: every page object
    // lies in a chunk of its own, as in a scanned book.
    const count = 40;
    const pages = Array.from({ length: count }, (_, i) => ({
      width: 300,
      height: 300,
      content: fullPageImage("Im0", 300, 300),
      images: [{ name: "Im0", width: 800, height: 750, grey: bandedGrey(800, 750, 1, () => 40 + i * 4) }],
    }));
    const path = join(files.path, "far-apart.pdf");
    writeFileSync(path, makePdf({ pages }));
    const result = await app.session.evaluate(
      `async (path, last) => {
        const { pdf, commandLog } = window.leafwendTest;
        commandLog.clear();
        const doc = await pdf.openDocument(path);
        const atOpen = commandLog.records().map((r) => ({ name: r.name, args: r.args, bytes: r.bytes ?? 0, error: r.error }));
        const canvas = await pdf.renderPage(doc, last, 100);
        const grey = canvas.getContext('2d').getImageData(50, 50, 1, 1).data[0];
        canvas.width = 0;
        await pdf.closeDocument(doc);
        return { pageCount: doc.pageCount, atOpen, grey };
      }`,
      [path, count - 1],
    );
    assert.equal(result.ok, true, result.error);
    const { pageCount, atOpen, grey } = result.value;
    assert.equal(pageCount, count);
    assert.ok(Math.abs(grey - (40 + (count - 1) * 4)) <= 2, `last page drawn grey ${grey}`);
    assert.ok(atOpen.every((r) => r.error == null), JSON.stringify(atOpen));
    const batches = atOpen.filter((r) => r.name === "read_ranges");
    const nodeReads = batches.flatMap((r) => r.args.ranges);
    // Every page node after the first MiB is read, a few KiB around it, in
    // far fewer calls than nodes (the first of a burst goes alone, at once);
    // the bytes are the windows' own, nothing more.
    assert.ok(nodeReads.length >= count - 4, `${nodeReads.length} windows in read_ranges`);
    assert.ok(batches.length <= count / 8, `${batches.length} read_ranges calls for ${nodeReads.length} windows`);
    for (const r of batches) {
      const asked = r.args.ranges.reduce((sum, range) => sum + range.length, 0);
      assert.equal(r.bytes, asked);
      assert.ok(r.args.ranges.every((range) => range.length <= 8192), JSON.stringify(r.args.ranges));
    }
    const alone = atOpen.filter((r) => r.name === "read_range" && r.args.length <= 65536);
    assert.ok(alone.length <= 2, `small reads alone: ${JSON.stringify(alone.map((r) => r.args))}`);
  });
});
