// Opening a large scanned book in the real program: time from a cold start to
// the spread at page 150 drawn at 1600 px height, beside mutool drawing the
// same pages; the host reads it costs; then the web process's memory while 40
// consecutive pages go through a page bitmap cache. Prints figures; asserts
// nothing. The book (about 1 GB, 600 scanned A4 pages made with img2pdf) is
// generated once and kept under /tmp for later runs.
import { spawnSync } from "node:child_process";
import { existsSync, mkdirSync, readdirSync, readFileSync, renameSync, rmSync, statSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { startApp, tempDir } from "../e2e/harness.mjs";

const MiB = 1048576;
const HEIGHT = 1600;
const TARGET_PAGE = 149; // page 150
const MEMORY_PAGES = 40;
const CACHE_CAPACITY = 16;

const BOOK_DIR = process.env.LEAFWEND_BENCH_DIR ?? "/tmp/leafwend-bench";
const BOOK_RECIPE = { pages: 600, width: 2480, height: 3508, dpi: 300, variants: 4, quality: 85, version: 1 };
const BOOK = join(BOOK_DIR, "scanned-book.pdf");
const RECIPE_FILE = join(BOOK_DIR, "scanned-book.json");

function run(command, args) {
  const result = spawnSync(command, args, { encoding: "utf8", maxBuffer: 64 * MiB });
  if (result.error) throw result.error;
  if (result.status !== 0) throw new Error(`${command} failed (${result.status}): ${result.stderr}`);
  return result;
}

/** A few lines of "words" as a scanner sees a text page: dark boxes on paper. */
function textBlocks(seed) {
  let state = seed * 2654435761;
  const next = () => ((state = (state * 1103515245 + 12345) >>> 0) / 2 ** 32);
  const boxes = [];
  for (let y = 320; y < 3200; y += 72) {
    let x = 260 + Math.floor(next() * 40);
    while (x < 2150) {
      const word = 40 + Math.floor(next() * 220);
      boxes.push(`rectangle ${x},${y} ${Math.min(x + word, 2220)},${y + 34}`);
      x += word + 28;
    }
  }
  return boxes.join(" ");
}

/** The cached book, or a new one: a few noisy grey JPEG scans of about 1.8 MB, reused page after page. */
function ensureBook() {
  const recipe = JSON.stringify(BOOK_RECIPE);
  if (existsSync(BOOK) && existsSync(RECIPE_FILE) && readFileSync(RECIPE_FILE, "utf8") === recipe) return false;
  rmSync(BOOK_DIR, { recursive: true, force: true });
  mkdirSync(BOOK_DIR, { recursive: true });
  const { width, height, dpi, variants, quality, pages } = BOOK_RECIPE;
  const scans = [];
  for (let v = 0; v < variants; v++) {
    const scan = join(BOOK_DIR, `scan-${v}.jpg`);
    run("convert", [
      "-size", `${width}x${height}`, "xc:#ece6da",
      "-fill", "#3a3632", "-draw", textBlocks(v + 1),
      "-seed", String(v + 1), "-attenuate", "0.5", "+noise", "Gaussian",
      "-colorspace", "Gray", "-units", "PixelsPerInch", "-density", String(dpi),
      "-quality", String(quality), scan,
    ]);
    scans.push(scan);
  }
  const partial = `${BOOK}.partial`;
  run("img2pdf", ["-o", partial, ...Array.from({ length: pages }, (_, i) => scans[i % variants])]);
  renameSync(partial, BOOK);
  writeFileSync(RECIPE_FILE, recipe);
  return true;
}

/** WebKit's web process of the program run whose data folder is dataHome. */
function findWebProcess(dataHome) {
  const marker = `XDG_DATA_HOME=${dataHome}\0`;
  for (const entry of readdirSync("/proc")) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      if (readFileSync(`/proc/${entry}/comm`, "utf8").trim() !== "WebKitWebProces") continue;
      if (readFileSync(`/proc/${entry}/environ`, "latin1").includes(marker)) return Number(entry);
    } catch {
      // ended meanwhile, or not ours to read
    }
  }
  return null;
}

function memoryOf(pid) {
  const status = readFileSync(`/proc/${pid}/status`, "utf8");
  const kib = (key) => Number(status.match(new RegExp(`^${key}:\\s+(\\d+) kB`, "m"))?.[1] ?? NaN);
  return { rss: kib("VmRSS") / 1024, hwm: kib("VmHWM") / 1024 };
}

const ms = (x) => `${x.toFixed(0)} ms`;
const mib = (x) => `${(x / MiB).toFixed(1)} MiB`;
const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];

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
const app = await startApp();
const s = app.session;
await s.cmd("POST", "/timeouts", { script: 600000 });
await s.waitFor("() => !!window.leafwendTest");
console.log(`program start to a ready page: ${ms(Date.now() - started)} (includes the WebDriver launch)`);
const webProcess = findWebProcess(app.dataHome);
const atStart = webProcess === null ? null : memoryOf(webProcess);

const spreadRun = await s.evaluate(
  `async (path, target, height, capacity) => {
    const { pdf, spread, PageBitmapCache, commandLog } = window.leafwendTest;
    commandLog.clear();
    const t0 = performance.now();
    const doc = await pdf.openDocument(path);
    const opened = performance.now() - t0;
    const geometry = { pageCount: doc.pageCount, isSinglePage: doc.isLandscape, isCoverSingle: true };
    const pair = spread.pagesOfSpread(geometry, spread.spreadOfPage(geometry, target));
    const pages = [pair.left, pair.right].filter((page) => page >= 0);
    // As the reader does: one cache, the visible pages asked for together.
    const cache = new PageBitmapCache(capacity, pdf.renderBitmap);
    cache.setBook(doc, height);
    cache.setFocus(target);
    const pictures = pages.map((page) => cache.get(page));
    const drawn = [];
    for (const [i, picture] of pictures.entries()) {
      const bitmap = await picture;
      if (!bitmap) throw new Error('no picture of page ' + (pages[i] + 1));
      drawn.push({ page: pages[i], at: performance.now() - t0, width: bitmap.width, height: bitmap.height });
    }
    window.benchBook = { doc, cache };
    const records = commandLog.records().map((r) => ({
      name: r.name, offset: r.args && r.args.offset, length: r.args && r.args.length, bytes: r.bytes ?? 0,
      sentAt: r.sentAt - t0, answeredAt: r.answeredAt - t0, error: r.error ?? null,
    }));
    return { pageCount: doc.pageCount, opened, drawn, records };
  }`,
  [BOOK, TARGET_PAGE, HEIGHT, CACHE_CAPACITY],
);
if (!spreadRun.ok) throw new Error(spreadRun.error);
const { pageCount, opened, drawn, records } = spreadRun.value;
const reads = records.filter((r) => r.name === "read_range");
const failed = records.filter((r) => r.error !== null);
const readsUntil = (t) => reads.filter((r) => r.sentAt <= t);
const summary = (list) => `${list.length} read_range calls, ${mib(list.reduce((sum, r) => sum + r.bytes, 0))}`;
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
console.log(`  reads before the first page was drawn: ${summary(readsUntil(drawn[0].at))}`);
console.log(`  reads in all: ${summary(reads)} (${((100 * reads.reduce((sum, r) => sum + r.bytes, 0)) / bookSize).toFixed(1)}% of the file)`);
if (failed.length) console.log(`  failed host calls: ${failed.length}, first: ${JSON.stringify(failed[0])}`);

// ---- memory of the web process over 40 consecutive pages through the cache
if (webProcess === null) {
  console.log("\nweb process not found: no memory figures");
} else {
  const from = drawn.at(-1).page + 1;
  console.log(`\nweb process ${webProcess}: ${MEMORY_PAGES} consecutive pages from page ${from + 1} at ${HEIGHT} px, cache of ${CACHE_CAPACITY}`);
  const before = memoryOf(webProcess);
  console.log(`  page ready, nothing open: RSS ${atStart.rss.toFixed(0)} MiB`);
  console.log(`  book open, spread drawn: RSS ${before.rss.toFixed(0)} MiB (peak so far ${before.hwm.toFixed(0)} MiB)`);
  let sampledPeak = 0;
  const sampler = setInterval(() => {
    try {
      sampledPeak = Math.max(sampledPeak, memoryOf(webProcess).rss);
    } catch {
      // the process ended
    }
  }, 50);
  for (let done = 0; done < MEMORY_PAGES; done += 5) {
    const t = Date.now();
    const batch = await s.evaluate(
      `async (from, count) => {
        const { cache } = window.benchBook;
        for (let page = from; page < from + count; page++) {
          cache.setFocus(page);
          const bitmap = await cache.get(page);
          if (!bitmap) throw new Error('no picture of page ' + (page + 1));
        }
        return true;
      }`,
      [from + done, 5],
    );
    if (!batch.ok) throw new Error(batch.error);
    const now = memoryOf(webProcess);
    console.log(`  after ${String(done + 5).padStart(2)} pages: RSS ${now.rss.toFixed(0)} MiB, highest sampled ${sampledPeak.toFixed(0)} MiB, ${((Date.now() - t) / 5).toFixed(0)} ms a page`);
  }
  clearInterval(sampler);
  const end = memoryOf(webProcess);
  console.log(`  peak RSS of the web process over the whole run (VmHWM): ${end.hwm.toFixed(0)} MiB`);
}

await app.stop();
