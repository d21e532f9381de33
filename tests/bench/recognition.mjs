// Text recognition of scanned pages in the real program. Prints figures;
// asserts nothing.
//  - per page, the host's ocr_page (sent to answered) on the pages the program
//    drew at 300 dpi, beside the tesseract command line (kor+eng, one thread
//    as in the host) on the same pages drawn by mutool at 300 dpi, same run;
//  - recall: the share of each text PDF's words (its text layer, by mutool)
//    found in the recognised text of its image-only copy, spaces ignored,
//    Hangul and Latin words apart;
//  - key press to both canvases showing the next spread on the 600-page
//    scanned book with recognition running behind the reader, and paused;
//  - PSS of all the program's processes while it recognises that book.
// LEAFWEND_BENCH_BINARY: another build to compare, with its program/ and webext/ beside it.
// SKIP_PER_PAGE=1: no time per page or recall; MEMORY_ONLY=1: only the memory,
// from the book's open; MEMORY_TRACE=1 prints every sample with each process's
// share.
import { execFileSync, spawnSync } from "node:child_process";
import { join } from "node:path";
import { CORPUS, startApp, tempDir } from "../e2e/harness.mjs";
import { record, seedLibrary } from "../e2e/library-seed.mjs";
import { makeKoreanTextPdf } from "../e2e/pdf-stream-mutations.mjs";
import { sleep } from "../e2e/webdriver.mjs";
import { median, quantile } from "./figures.mjs";
import { programProcesses, pssOf } from "./processes.mjs";
import { BOOK, ensureBook } from "./scanned-book.mjs";
import { installTurnTimer, timedTurn } from "./turn-timer.mjs";

const TURNS = Number(process.env.TURNS ?? 15);
const MEMORY_SECONDS = Number(process.env.MEMORY_SECONDS ?? 120);
const MEMORY_ONLY = process.env.MEMORY_ONLY === "1";
const SKIP_PER_PAGE = MEMORY_ONLY || process.env.SKIP_PER_PAGE === "1";
const MEMORY_TRACE = process.env.MEMORY_TRACE === "1";
const ms = (x) => `${x.toFixed(0)} ms`;
const HANGUL = /[\uac00-\ud7af]/;
const LATIN = /^[a-z]+$/;

const scratch = tempDir("leafwend-bench-recognition-");

/** `pages` of `source` drawn at 300 dpi in grey: the PNGs, and a PDF of them alone. */
function imageOnly(source, pages, name) {
  const pngs = pages.map((page) => {
    const png = join(scratch.path, `${name}-${page}.png`);
    execFileSync("mutool", ["draw", "-q", "-r", "300", "-c", "gray", "-o", png, source, String(page)]);
    return png;
  });
  const pdf = join(scratch.path, `${name}-scan.pdf`);
  execFileSync("img2pdf", [...pngs, "-o", pdf]);
  return { pngs, pdf };
}

/** The words of a page's text layer, by mutool. */
function layerWords(source, page) {
  const text = execFileSync("mutool", ["draw", "-q", "-F", "txt", "-o", "-", source, String(page)], { encoding: "utf8" });
  return text
    .normalize("NFC")
    .toLowerCase()
    .split(/\s+/)
    .map((word) => word.replace(/^[^\p{L}\p{N}]+|[^\p{L}\p{N}]+$/gu, ""))
    .filter((word) => word.length > 0);
}

async function openApp(path, dataHome) {
  seedLibrary(dataHome, [record(path)]);
  const app = await startApp({ args: [path], dataHome, binary: process.env.LEAFWEND_BENCH_BINARY });
  await app.session.cmd("POST", "/timeouts", { script: 600000 });
  await app.session.waitFor(
    `() => { const p = window.leafwendTest && window.leafwendTest.page(); return !!p && p.reader.currentPath !== null
      && document.querySelector('[data-page="left"]').width + document.querySelector('[data-page="right"]').width > 0; }`,
    60000,
  );
  return app;
}

const statusText = async (app) => (await app.session.evaluate("() => document.querySelector('[data-ocr-status]').textContent")).value;

if (!SKIP_PER_PAGE) {
  // ---- time per page and recall
  const documents = [
    { name: "korean", source: makeKoreanTextPdf(scratch.path, "korean.pdf", 4), pages: [1, 2, 3, 4] },
    { name: "freeculture", source: join(CORPUS, "freeculture.pdf"), pages: [20, 21, 100] },
    { name: "rotation", source: join(CORPUS, "rotation.pdf"), pages: [1, 2] },
  ];
  console.log("recognition per page: ocr_page in the program (sent to answered) beside `tesseract PNG - -l kor+eng` (OMP_THREAD_LIMIT=1)");
  const inProgram = [];
  const cli = [];
  for (const doc of documents) {
    const { pngs, pdf } = imageOnly(doc.source, doc.pages, doc.name);
    const data = tempDir("leafwend-bench-data-");
    const app = await openApp(pdf, data.path);
    const total = doc.pages.length;
    await app.session.waitFor(`() => document.querySelector('[data-ocr-status]').textContent === '글자 인식 ${total}/${total}쪽'`, 600000);
    const records = (await app.session.evaluate("() => window.leafwendTest.commandLog.records().filter((r) => r.name === 'ocr_page')")).value;
    await app.stop();
    data.remove();
    const recognised = new Map(records.map((r) => [r.value.page, r.value]));
    const times = records.map((r) => r.answeredAt - r.sentAt);
    const cliTimes = pngs.map((png) => {
      const started = process.hrtime.bigint();
      spawnSync("tesseract", [png, "-", "-l", "kor+eng"], { env: { ...process.env, OMP_THREAD_LIMIT: "1" } });
      return Number(process.hrtime.bigint() - started) / 1e6;
    });
    inProgram.push(...times);
    cli.push(...cliTimes);
    const found = { hangul: [0, 0], latin: [0, 0] };
    doc.pages.forEach((page, i) => {
      const text = (recognised.get(i + 1)?.words ?? []).map((w) => w.text).join("").normalize("NFC").toLowerCase();
      for (const word of layerWords(doc.source, page)) {
        const kind = HANGUL.test(word) ? "hangul" : LATIN.test(word) ? "latin" : null;
        if (kind === null) continue;
        found[kind][1] += 1;
        if (text.includes(word)) found[kind][0] += 1;
      }
    });
    const share = ([hit, all]) => (all === 0 ? "no words" : `${((100 * hit) / all).toFixed(1)}% of ${all}`);
    console.log(`\n${doc.name}, pages ${doc.pages.join(", ")}:`);
    console.log(`  in the program: ${times.map(ms).join(", ")}; command line: ${cliTimes.map(ms).join(", ")}`);
    console.log(`  recall: Hangul ${share(found.hangul)} (goal 80%), Latin ${share(found.latin)} (goal 90%)`);
  }
  // The command line loads the language data on every run, which the program does once: its start, timed on a blank picture.
  const blank = join(scratch.path, "blank.png");
  execFileSync("convert", ["-size", "16x16", "xc:white", blank]);
  const starts = Array.from({ length: 3 }, () => {
    const begun = process.hrtime.bigint();
    spawnSync("tesseract", [blank, "-", "-l", "kor+eng"], { env: { ...process.env, OMP_THREAD_LIMIT: "1" } });
    return Number(process.hrtime.bigint() - begun) / 1e6;
  });
  const cliWork = median(cli) - median(starts);
  console.log(`\nmedian per page: program ${ms(median(inProgram))}, command line ${ms(median(cli))}, ${(median(inProgram) / median(cli)).toFixed(2)}x (goal: within 1.2x)`);
  console.log(`  the command line's own start on a blank picture ${ms(median(starts))}; without it ${ms(cliWork)}, program over that ${(median(inProgram) / cliWork).toFixed(2)}x`);
}

// ---- turns on the scanned book with recognition running and paused
ensureBook();
const data = tempDir("leafwend-bench-data-");
const app = await openApp(BOOK, data.path);
const s = app.session;
const windowId = spawnSync("xdotool", ["search", "--onlyvisible", "--name", "^Leafwend"], { encoding: "utf8" }).stdout.trim().split("\n")[0];
const key = (name) => spawnSync("xdotool", ["windowactivate", "--sync", windowId, "key", "--clearmodifiers", name]);
await installTurnTimer(s);

async function turns() {
  const times = [];
  while (times.length < TURNS) {
    await s.evaluate("() => window.leafwendTest.page().reader.rendersSettled().then(() => true)");
    // Long enough after the last key for recognition to take up its work again.
    await sleep(1500);
    times.push(await timedTurn(s, () => key("Right")));
  }
  return times;
}

const processes = programProcesses(data.path);
if (!MEMORY_ONLY) {
  const running = await turns();
  await s.evaluate("() => { document.querySelector('[data-ocr-status]').click(); return true; }");
  const pausedStatus = await statusText(app);
  const paused = await turns();
  await s.evaluate("() => { document.querySelector('[data-ocr-status]').click(); return true; }");
  console.log(`\nkey press to both canvases showing the next spread, 600-page scan (prefetched, reduced motion), ${TURNS} turns each:`);
  console.log(`  recognition running: median ${ms(median(running))}, p95 ${ms(quantile(running, 0.95))}, max ${ms(Math.max(...running))}`);
  console.log(`  recognition paused ("${pausedStatus}"): median ${ms(median(paused))}, p95 ${ms(quantile(paused, 0.95))}, max ${ms(Math.max(...paused))}`);
  console.log(`  median running over paused: ${(median(running) / median(paused)).toFixed(2)}x (goal: within 1.2x)`);
}

// ---- memory while the book is recognised, the reader idle
const memory = [];
const sampleMemory = async () => {
  const { total, each } = pssOf(processes);
  memory.push({ pss: total, each, status: await statusText(app) });
  if (MEMORY_TRACE) {
    const shares = Object.entries(each).map(([comm, mibs]) => `${comm} ${mibs.toFixed(0)}`);
    console.log(`  ${((performance.now() - started) / 1000).toFixed(0)} s: ${total.toFixed(0)} MiB (${shares.join(", ")}) "${memory.at(-1).status}"`);
  }
};
const started = performance.now();
await sampleMemory();
while (performance.now() - started < MEMORY_SECONDS * 1000) {
  await sleep(5000);
  await sampleMemory();
}
const pss = memory.map((m) => m.pss);
console.log(`\nPSS of all processes while recognising the 600-page scan, every 5 s over ${((performance.now() - started) / 1000).toFixed(0)} s (${processes.length} processes):`);
console.log(`  first ${pss[0].toFixed(0)} MiB, median ${median(pss).toFixed(0)} MiB, max ${Math.max(...pss).toFixed(0)} MiB, last ${pss.at(-1).toFixed(0)} MiB (goal: under 1229 MiB, flat)`);
const byProcess = (sample) => Object.entries(sample.each).map(([comm, mibs]) => `${comm} ${mibs.toFixed(0)}`).join(", ");
const highest = memory.reduce((a, b) => (b.pss > a.pss ? b : a));
console.log(`  by process: first ${byProcess(memory[0])}; at the max ${byProcess(highest)}; last ${byProcess(memory.at(-1))}`);
console.log(`  status at the start "${memory[0].status}", at the end "${memory.at(-1).status}"`);
await app.stop();
data.remove();
scratch.remove();
