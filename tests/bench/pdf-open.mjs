// Large scanned books in the real program, figures printed side by side:
//  - from a cold program start, the spread at page 150 of a 1.1 GB, 600-page
//    scanned book drawn at 1600 px height, beside mutool drawing the same
//    pages in the same run, with the reads it cost;
//  - page turns onto pages not yet rendered, 100 pages forward and back;
//  - the memory curve (PSS of all the program's processes) meanwhile;
//  - the same spread opened again once the program is warm;
//  - the same open and turns on ordinary books (the 352-page corpus book and a
//    text document), so that nothing there gets slower.
// Prints figures; asserts nothing. The big book is made by scanned-book.mjs.
import { spawnSync } from "node:child_process";
import { statSync } from "node:fs";
import { join } from "node:path";
import { CORPUS, run, startApp, tempDir } from "../e2e/harness.mjs";
import { mean, median } from "./figures.mjs";
import { programProcesses, pssOf } from "./processes.mjs";
import { BOOK, BOOK_RECIPE, ensureBook } from "./scanned-book.mjs";

const MiB = 1048576;
const HEIGHT = 1600;
const TARGET_PAGE = 149; // page 150
const TURN_PAGES = 100;
const CACHE_CAPACITY = 16;
const ORDINARY = [
  { name: "freeculture.pdf (352 pages)", path: join(CORPUS, "freeculture.pdf"), turns: 12 },
  { name: "TAMReview.pdf (text)", path: join(CORPUS, "TAMReview.pdf"), turns: 8 },
];

const ms = (x) => `${x.toFixed(0)} ms`;
const mib = (x) => `${(x / MiB).toFixed(1)} MiB`;

// ---- the book
let started = Date.now();
const made = ensureBook();
const bookSize = statSync(BOOK).size;
console.log(`book: ${BOOK}, ${mib(bookSize)}, ${BOOK_RECIPE.pages} pages of ${BOOK_RECIPE.width} x ${BOOK_RECIPE.height} JPEG` +
  (made ? ` (generated in ${((Date.now() - started) / 1000).toFixed(1)} s)` : " (cached)"));
// Both readers get the file from the page cache, not the disk.
spawnSync("cat", [BOOK], { stdio: "ignore" });

// ---- cold start of the program, then the spread at page 150
started = Date.now();
// LEAFWEND_BENCH_BINARY: another build to compare, with its program/ and webext/ beside it.
const app = await startApp({ scriptTimeout: 600000, ready: "hook", binary: process.env.LEAFWEND_BENCH_BINARY });
const s = app.session;
console.log(`program start to a ready page: ${ms(Date.now() - started)} (includes the WebDriver launch)`);
const processes = programProcesses(app.dataHome);
const atStart = pssOf(processes);

// The bench's own cache, as the reader uses one: counts the renders it asks for.
await s.evaluate(`async () => {
  const { pdf } = window.leafwendTest;
  window.benchRenders = 0;
  window.benchRender = (doc, page, height) => { window.benchRenders++; return pdf.renderBitmap(doc, page, height); };
  return true;
}`);

// Opens the book and draws the spread of the target page, as the reader does.
const SPREAD_RUN = `async (path, target, height, capacity) => {
    const { pdf, spread, PageBitmapCache, commandLog } = window.leafwendTest;
    commandLog.clear();
    const t0 = performance.now();
    const doc = await pdf.openDocument(path);
    const opened = performance.now() - t0;
    const geometry = { pageCount: doc.pageCount, isSinglePage: doc.isLandscape, isCoverSingle: true };
    const index = spread.spreadOfPage(geometry, target);
    const pair = spread.pagesOfSpread(geometry, index);
    const pages = [pair.left, pair.right].filter((page) => page >= 0);
    // As the reader does: one cache, the visible pages asked for together.
    const cache = new PageBitmapCache(capacity, window.benchRender);
    cache.setBook(doc, height);
    cache.setFocus(pages[0]);
    const pictures = pages.map((page) => cache.get(page));
    const drawn = [];
    for (const [i, picture] of pictures.entries()) {
      const bitmap = await picture;
      if (!bitmap) throw new Error('no picture of page ' + (pages[i] + 1));
      drawn.push({ page: pages[i], at: performance.now() - t0, width: bitmap.width, height: bitmap.height });
    }
    window.benchBook = { doc, cache, geometry, spread: index };
    const records = commandLog.records().map((r) => ({
      name: r.name, offset: r.args && r.args.offset, length: r.args && r.args.length, bytes: r.bytes ?? 0,
      sentAt: r.sentAt - t0, answeredAt: r.answeredAt - t0, error: r.error ?? null,
    }));
    return { pageCount: doc.pageCount, opened, drawn, records };
  }`;
const CLOSE_BOOK = `async () => {
  const book = window.benchBook;
  book.cache.setBook(null, 0);
  await window.leafwendTest.pdf.closeDocument(book.doc);
  window.benchBook = null;
  return true;
}`;
const spreadRun = await s.evaluate(SPREAD_RUN, [BOOK, TARGET_PAGE, HEIGHT, CACHE_CAPACITY]);
if (!spreadRun.ok) throw new Error(spreadRun.error);
const { pageCount, opened, drawn, records } = spreadRun.value;
// Single reads and batches of small reads (read_ranges) alike: each is one round trip.
const reads = records.filter((r) => r.name === "read_range" || r.name === "read_ranges");
const failed = records.filter((r) => r.error !== null);
const readsUntil = (t) => reads.filter((r) => r.sentAt <= t);
const bytesOf = (list) => list.reduce((sum, r) => sum + r.bytes, 0);
const summary = (list) => {
  const batches = list.filter((r) => r.name === "read_ranges").length;
  return `${list.length} read calls${batches ? ` (${batches} of them read_ranges)` : ""}, ${mib(bytesOf(list))}`;
};
/** Wall time with at least one of the reads outstanding (they overlap). */
function busy(list) {
  let sum = 0;
  let end = -Infinity;
  for (const r of [...list].sort((a, b) => a.sentAt - b.sentAt)) {
    if (r.answeredAt > end) {
      sum += r.answeredAt - Math.max(r.sentAt, end);
      end = r.answeredAt;
    }
  }
  return sum;
}
const total = drawn.at(-1).at;
const spreadPss = pssOf(processes);

// mutool on the same pages, same height.
const mutoolPages = drawn.map((d) => d.page + 1).join(",");
const scratch = tempDir("leafwend-bench-");
const mutoolRuns = [];
for (let i = 0; i < 3; i++) {
  const t = process.hrtime.bigint();
  run("mutool", ["draw", "-q", "-h", String(HEIGHT), "-o", join(scratch.path, "page-%d.pnm"), BOOK, mutoolPages]);
  mutoolRuns.push(Number(process.hrtime.bigint() - t) / 1e6);
}
scratch.remove();
const mutoolMedian = median(mutoolRuns);

console.log(`\nspread at page ${TARGET_PAGE + 1} of ${pageCount}: pages ${drawn.map((d) => `${d.page + 1} (${d.width} x ${d.height})`).join(" and ")}`);
console.log(`  openDocument to both pages drawn: ${ms(total)}`);
console.log(`  mutool draw -h ${HEIGHT} ${mutoolPages}: ${mutoolRuns.map(ms).join(", ")} (median ${ms(mutoolMedian)})`);
console.log(`  ratio to mutool: ${(total / mutoolMedian).toFixed(2)}x (goal: within 2x)`);
console.log("  where the time goes:");
console.log(`    open (file_info, first 1 MiB, PDF.js parse, page 1 size): ${ms(opened)}; ${summary(readsUntil(opened))}, waiting on reads ${ms(busy(readsUntil(opened)))}`);
let previous = opened;
for (const d of drawn) {
  const during = reads.filter((r) => r.sentAt > previous && r.sentAt <= d.at);
  console.log(`    page ${d.page + 1} rendered: ${ms(d.at - previous)}; ${summary(during)}, waiting on reads ${ms(busy(during))}`);
  previous = d.at;
}
console.log(`  bytes read before the first spread: ${summary(readsUntil(total))}`);
console.log(`  reads in all: ${summary(reads)} (${((100 * bytesOf(reads)) / bookSize).toFixed(1)}% of the file)`);
if (failed.length) console.log(`  failed host calls: ${failed.length}, first: ${JSON.stringify(failed[0])}`);

// ---- page turns 100 pages forward and back, with the memory of every process
const turnsEach = Math.ceil(TURN_PAGES / 2);
console.log(`\nturns: ${turnsEach} spreads forward and back at ${HEIGHT} px, cache of ${CACHE_CAPACITY}; processes: ${processes.map((p) => `${p.comm} ${p.pid}`).join(", ")}`);
const fmtPss = (p) => `PSS ${p.total.toFixed(0)} MiB (${Object.entries(p.each).map(([k, v]) => `${k} ${v.toFixed(0)}`).join(", ")})`;
console.log(`  page ready, nothing open: ${fmtPss(atStart)}`);
console.log(`  book open, spread drawn:  ${fmtPss(spreadPss)}`);
let peak = spreadPss.total;
const sampler = setInterval(() => {
  peak = Math.max(peak, pssOf(processes).total);
}, 250);
const turnTimes = [];
const curve = [];
let pagesTurned = 0;
for (const [direction, label] of [[1, "forward"], [-1, "back"]]) {
  for (let done = 0; done < turnsEach; done += 5) {
    const count = Math.min(5, turnsEach - done);
    const batch = await s.evaluate(
      `async (direction, count) => {
        const { spread } = window.leafwendTest;
        const book = window.benchBook;
        const turns = [];
        for (let i = 0; i < count; i++) {
          book.spread += direction;
          const pair = spread.pagesOfSpread(book.geometry, book.spread);
          const pages = [pair.left, pair.right].filter((page) => page >= 0);
          const before = window.benchRenders;
          const t = performance.now();
          book.cache.setFocus(pages[0]);
          const bitmaps = await Promise.all(pages.map((page) => book.cache.get(page)));
          if (bitmaps.some((b) => !b)) throw new Error('no picture in spread ' + book.spread);
          turns.push({ ms: performance.now() - t, renders: window.benchRenders - before, pages });
          // The reader's document is opened afresh now and then to let go of what PDF.js kept.
          (window.benchOpens ??= new Set()).add(book.doc.pdf);
        }
        return turns;
      }`,
      [direction, count],
    );
    if (!batch.ok) throw new Error(batch.error);
    for (const turn of batch.value) {
      turnTimes.push({ ...turn, direction: label });
      pagesTurned += turn.pages.length;
    }
    const now = pssOf(processes);
    peak = Math.max(peak, now.total);
    curve.push({ pagesTurned, at: batch.value.at(-1).pages[0] + 1, pss: now });
    const rendered = batch.value.filter((t) => t.renders > 0).map((t) => t.ms);
    console.log(`  ${label.padEnd(7)} ${String(pagesTurned).padStart(3)} pages turned (at page ${curve.at(-1).at}): ${fmtPss(now)}; ` +
      (rendered.length ? `${ms(mean(rendered))} a turn onto unrendered pages` : "all pages cached"));
  }
}
const idle = 10000;
await new Promise((resolve) => setTimeout(resolve, idle));
const rested = pssOf(processes);
console.log(`  after ${idle / 1000} s without turning: ${fmtPss(rested)}`);
const opens = await s.evaluate("() => window.benchOpens.size", []);
console.log(`  PDF.js opens of the book while turning: ${opens.value}`);
clearInterval(sampler);
const fresh = turnTimes.filter((t) => t.renders > 0);
console.log(`  turns onto pages not yet rendered: ${fresh.length}, median ${ms(median(fresh.map((t) => t.ms)))}, ` +
  `mean ${ms(mean(fresh.map((t) => t.ms)))}, slowest ${ms(Math.max(...fresh.map((t) => t.ms)))} ` +
  `(${ms(mean(fresh.map((t) => t.ms / t.renders)))} a page rendered; mutool ${ms(mutoolMedian / drawn.length)} a page)`);
const after20 = curve.filter((c) => c.pagesTurned >= 20).map((c) => c.pss.total);
console.log(`  PSS after the first 20 pages: lowest ${Math.min(...after20).toFixed(0)} MiB, highest ${Math.max(...after20).toFixed(0)} MiB, ` +
  `last ${after20.at(-1).toFixed(0)} MiB; highest sampled over the run ${peak.toFixed(0)} MiB (goal: under 1024, not growing)`);

await s.evaluate(CLOSE_BOOK);

// ---- the same spread opened again with the program warm: what is left without a cold start's costs
const warm = await s.evaluate(SPREAD_RUN, [BOOK, TARGET_PAGE, HEIGHT, CACHE_CAPACITY]);
if (!warm.ok) throw new Error(warm.error);
await s.evaluate(CLOSE_BOOK);
const warmTotal = warm.value.drawn.at(-1).at;
console.log(`\nthe same spread opened again, the program warm: open ${ms(warm.value.opened)}, both pages drawn ${ms(warmTotal)}` +
  ` (${warm.value.drawn.map((d) => `page ${d.page + 1} at ${ms(d.at)}`).join(", ")}); ratio to mutool ${(warmTotal / mutoolMedian).toFixed(2)}x`);

// ---- ordinary books: open, first spread, turns (median of 3 fresh opens)
console.log("\nordinary books at 1600 px (median of 3 fresh opens):");
for (const book of ORDINARY) {
  const runs = [];
  for (let i = 0; i < 3; i++) {
    const result = await s.evaluate(
      `async (path, height, capacity, turns) => {
        const { pdf, spread, PageBitmapCache } = window.leafwendTest;
        const t0 = performance.now();
        const doc = await pdf.openDocument(path);
        const opened = performance.now() - t0;
        const geometry = { pageCount: doc.pageCount, isSinglePage: doc.isLandscape, isCoverSingle: true };
        const cache = new PageBitmapCache(capacity, pdf.renderBitmap);
        cache.setBook(doc, height);
        const show = async (index) => {
          const pair = spread.pagesOfSpread(geometry, index);
          const pages = [pair.left, pair.right].filter((page) => page >= 0);
          cache.setFocus(pages[0]);
          await Promise.all(pages.map((page) => cache.get(page)));
        };
        await show(1);
        const first = performance.now() - t0;
        const times = [];
        const last = spread.spreadCount(geometry) - 1;
        for (let index = 2; index < 2 + turns && index <= last; index++) {
          const t = performance.now();
          await show(index);
          times.push(performance.now() - t);
        }
        cache.setBook(null, 0);
        await pdf.closeDocument(doc);
        return { opened, first, turn: times.reduce((a, b) => a + b, 0) / times.length };
      }`,
      [book.path, HEIGHT, CACHE_CAPACITY, book.turns],
    );
    if (!result.ok) throw new Error(result.error);
    runs.push(result.value);
  }
  console.log(`  ${book.name}: open ${ms(median(runs.map((r) => r.opened)))}, first spread ${ms(median(runs.map((r) => r.first)))}, ` +
    `${ms(median(runs.map((r) => r.turn)))} a turn (${book.turns} turns)`);
}

await app.stop();
