// Scans the PDF.js worker makes at the size they are drawn, drawn at reading
// size in the real program, beside mutool drawing the same page in the same
// run, with the memory of the program's processes after each: bilevel scans
// (one bit a pixel: the corpus book's two page-sized CCITT masks, and a
// generated 600 dpi letter page of CCITT G4, a one-bit grey image as scanners
// write it), lossless ones (300 dpi A4 pages kept whole as Flate, in colour
// and in grey, as from PNG) and a JPEG 2000 one. Prints figures; asserts nothing.
// LEAFWEND_BENCH_BINARY: another build to compare, with its program/ and webext/ beside it.
import { join } from "node:path";
import { makeCcittPage } from "../e2e/fixtures-ccitt.mjs";
import { makeScan } from "../e2e/fixtures-scan.mjs";
import { CORPUS, run, startApp, tempDir } from "../e2e/harness.mjs";
import { median } from "./figures.mjs";
import { programProcesses, pssOf } from "./processes.mjs";

const HEIGHT = 1600;
const ms = (x) => `${x.toFixed(0)} ms`;

const scratch = tempDir("leafwend-bench-bilevel-");
const g4 = makeCcittPage(scratch.path);
const colour = makeScan(scratch.path, "colour", { colour: true, type: "png", scale: 2 });
const grey = makeScan(scratch.path, "grey", { type: "png", scale: 2 });
const jpx = makeScan(scratch.path, "jpx", { colour: true, type: "jp2", scale: 2 });

const PAGES = [
  { name: "freeculture.pdf page 171, a 8992 x 10384 CCITT mask", path: join(CORPUS, "freeculture.pdf"), page: 170 },
  { name: "freeculture.pdf page 255, a 9258 x 12259 CCITT mask", path: join(CORPUS, "freeculture.pdf"), page: 254 },
  { name: "a 600 dpi letter page, 5100 x 6600 CCITT G4 grey", path: g4, page: 0 },
  { name: "a 300 dpi A4 page in colour, 2480 x 3508 Flate RGB", path: colour, page: 0 },
  { name: "a 300 dpi A4 page in grey, 2480 x 3508 Flate grey", path: grey, page: 0 },
  { name: "a 300 dpi A4 page in colour, 2480 x 3508 JPEG 2000", path: jpx, page: 0 },
];

const app = await startApp({ scriptTimeout: 600000, ready: "hook", binary: process.env.LEAFWEND_BENCH_BINARY });
const s = app.session;
const processes = programProcesses(app.dataHome);
const pss = () => pssOf(processes).total;
// The worker's first large page costs more than later ones: draw one first.
await s.evaluate(`async (path, height) => {
  const { pdf } = window.leafwendTest;
  const doc = await pdf.openDocument(path);
  (await pdf.renderBitmap(doc, 0, height)).close();
  await pdf.closeDocument(doc);
  return true;
}`, [g4, HEIGHT]);

console.log(`scans drawn ${HEIGHT} px tall (the program: each page twice on a fresh open; mutool: median of 3)`);
console.log(`  page ready: PSS ${pss().toFixed(0)} MiB`);
for (const { name, path, page } of PAGES) {
  const result = await s.evaluate(
    `async (path, page, height) => {
      const { pdf } = window.leafwendTest;
      const doc = await pdf.openDocument(path);
      const times = [];
      for (let i = 0; i < 2; i++) {
        const t = performance.now();
        (await pdf.renderBitmap(doc, page, height)).close();
        times.push(performance.now() - t);
      }
      await pdf.closeDocument(doc);
      return times;
    }`,
    [path, page, HEIGHT],
  );
  if (!result.ok) throw new Error(result.error);
  const mutool = [];
  for (let i = 0; i < 3; i++) {
    const t = process.hrtime.bigint();
    run("mutool", ["draw", "-q", "-h", String(HEIGHT), "-o", join(scratch.path, "page.pnm"), path, String(page + 1)]);
    mutool.push(Number(process.hrtime.bigint() - t) / 1e6);
  }
  const [first, second] = result.value;
  console.log(`  ${name}: ${ms(first)}, again ${ms(second)}; mutool ${ms(median(mutool))} (${(second / median(mutool)).toFixed(1)}x); ` +
    `PSS after: ${pss().toFixed(0)} MiB`);
}
await app.stop();
scratch.remove();
