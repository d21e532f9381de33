// Find in the book, in the real program. Prints figures; asserts nothing.
//  - time to the first match and to the complete count for a word on the last
//    pages of the 352-page corpus book and of a 397-page text book (the
//    valgrind manual, when this machine has it), the text read for the first
//    time (cold) and again from memory (warm), beside mutool draw -F txt of the
//    whole book and PDF.js's own getTextContent of every page in the same run;
//  - key press to both canvases showing the next spread (pages prefetched,
//    reduced motion) while a cold search runs, beside the same without.
// LEAFWEND_BENCH_BINARY: another build to compare, with its program/ and webext/ beside it.
import { execFileSync, spawnSync } from "node:child_process";
import { existsSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { CORPUS, startApp, tempDir } from "../e2e/harness.mjs";
import { record, seedLibrary } from "../e2e/library-seed.mjs";
import { sleep } from "../e2e/webdriver.mjs";
import { installTurnTimer, timedTurn } from "./turn-timer.mjs";

const TURNS = Number(process.env.TURNS ?? 20);
const TYPING_PAUSE_MS = 200;
const ms = (x) => (x === null ? "none" : `${x.toFixed(0)} ms`);
const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const quantile = (xs, q) => [...xs].sort((a, b) => a - b)[Math.min(xs.length - 1, Math.floor(q * xs.length))];

const scratch = tempDir("leafwend-bench-find-");
// scans: pages of the book are recognised, which the search would wait on; the search starts once they are.
const books = [{ path: join(CORPUS, "freeculture.pdf"), word: "visionaries", warmWord: "lessig.org", scans: true }];
const manual = "/usr/share/doc/valgrind/valgrind_manual.pdf.gz";
if (existsSync(manual)) {
  const path = join(scratch.path, "valgrind_manual.pdf");
  writeFileSync(path, execFileSync("gunzip", ["-c", manual], { maxBuffer: 1 << 28 }));
  books.push({ path, word: "Licensing", warmWord: "Invariant Sections" });
} else {
  console.log(`(${manual} is absent on this machine: the 400-page text book is skipped)`);
}

function mutoolText(path) {
  const runs = [];
  for (let i = 0; i < 3; i++) {
    const started = process.hrtime.bigint();
    spawnSync("mutool", ["draw", "-q", "-F", "txt", "-o", "/dev/null", path]);
    runs.push(Number(process.hrtime.bigint() - started) / 1e6);
  }
  return median(runs);
}

async function openBook(path) {
  const data = tempDir("leafwend-bench-data-");
  seedLibrary(data.path, [record(path)]);
  const app = await startApp({ args: [path], dataHome: data.path, binary: process.env.LEAFWEND_BENCH_BINARY });
  const s = app.session;
  await s.cmd("POST", "/timeouts", { script: 600000 });
  await s.waitFor(
    `() => { const p = window.leafwendTest && window.leafwendTest.page(); return !!p && p.reader.currentPath !== null
      && document.querySelector('[data-page="left"]').width + document.querySelector('[data-page="right"]').width > 0; }`,
    60000,
  );
  const windowId = spawnSync("xdotool", ["search", "--onlyvisible", "--name", "^Leafwend"], { encoding: "utf8" }).stdout.trim().split("\n")[0];
  const key = (name) => spawnSync("xdotool", ["windowactivate", "--sync", windowId, "key", "--clearmodifiers", name]);
  const settle = async () => {
    const done = await s.evaluate("() => window.leafwendTest.page().reader.rendersSettled().then(() => true)");
    if (!done.ok) throw new Error(done.error);
    await sleep(50);
  };
  return {
    s,
    key,
    settle,
    pageCount: (await s.evaluate("() => window.leafwendTest.page().store.find(window.leafwendTest.page().reader.currentPath).pageCount")).value,
    async stop() {
      await app.stop();
      data.remove();
    },
  };
}

// In the page: puts a word in the field as typing would and times the count,
// from the input event to the first "N개 중 1번째" and to the count without "찾는 중".
const TIME_SEARCH = `(word) => new Promise((resolve) => {
  const input = document.querySelector('[data-find-input]');
  const count = document.querySelector('[data-find-count]');
  input.value = word;
  const start = performance.now();
  input.dispatchEvent(new Event('input', { bubbles: true }));
  let first = null;
  const check = () => {
    const now = performance.now();
    const text = count.textContent;
    if (first === null && /개 중/.test(text)) first = now - start;
    // "찾는 중" while pages are read, "글자 읽는 중" while the search waits on recognition.
    if (now - start > ${TYPING_PAUSE_MS} && text !== '' && !text.includes('찾는 중') && !text.includes('읽는 중')) resolve({ first, complete: now - start, text });
    else requestAnimationFrame(check);
  };
  requestAnimationFrame(check);
})`;

console.log(`find: the word on the last pages, timed from the input event (the ${TYPING_PAUSE_MS} ms typing pause included)`);
for (const book of books) {
  const mutool = mutoolText(book.path);
  const app = await openBook(book.path);
  await app.settle();
  if (book.scans) {
    // Recognised first: otherwise the cold search would time Tesseract, not find.
    await app.s.waitFor("() => { const s = document.querySelector('[data-ocr-status]'); return !s.hidden && s.disabled; }", 600000);
  }
  // PDF.js alone on a fresh open of the same file, before the search: every page's getTextContent in turn.
  const alone = await app.s.evaluate(`async (path) => {
    const pdf = window.leafwendTest.pdf;
    const doc = await pdf.openDocument(path);
    const started = performance.now();
    for (let i = 1; i <= doc.pageCount; i++) await (await doc.pdf.getPage(i)).getTextContent();
    const ms = performance.now() - started;
    await pdf.closeDocument(doc);
    return ms;
  }`, [book.path]);
  if (!alone.ok) throw new Error(alone.error);
  app.key("ctrl+f");
  await app.s.waitFor("() => !document.querySelector('[data-find]').hidden", 10000);
  // Ctrl+F was a key on the reader: a search holds back for 400 ms after one, less than typing a word takes.
  await sleep(500);
  const cold = await app.s.evaluate(TIME_SEARCH, [book.word]);
  if (!cold.ok) throw new Error(cold.error);
  const warm = await app.s.evaluate(TIME_SEARCH, [book.warmWord]);
  if (!warm.ok) throw new Error(warm.error);
  const name = book.path.split("/").pop();
  const searchOnly = cold.value.complete - TYPING_PAUSE_MS;
  console.log(`\n${name}, ${app.pageCount} pages, "${book.word}" (${cold.value.text}):`);
  console.log(`  cold (text read from the book): first match ${ms(cold.value.first)}, complete count ${ms(cold.value.complete)}`);
  console.log(`  warm ("${book.warmWord}", ${warm.value.text}, text in memory): first match ${ms(warm.value.first)}, complete count ${ms(warm.value.complete)}`);
  console.log(`  PDF.js's getTextContent of every page of a fresh open, nothing else, just before: ${ms(alone.value)}`);
  console.log(`  mutool draw -F txt of the whole book: ${ms(mutool)} (median of 3)`);
  console.log(`  complete count without the typing pause over mutool: ${(searchOnly / mutool).toFixed(2)}x (goal: within 3x)`);
  await app.stop();
}

// ---- turns with and without a search running
const turnBook = books.at(-1).path;
const app = await openBook(turnBook);
await installTurnTimer(app.s);

async function turn() {
  await app.settle();
  return timedTurn(app.s, () => app.key("Right"));
}

const searching = async () =>
  (await app.s.evaluate("() => document.querySelector('[data-find-count]').textContent.includes('찾는 중')")).value;

await app.s.evaluate("() => window.leafwendTest.page().reader.goToSpread(5)");
const quiet = [];
for (let i = 0; i < TURNS; i++) quiet.push(await turn());

// A cold search: the book opened afresh (its text dropped), a word found nowhere so every page is read.
const busy = [];
let restarts = 0;
while (busy.length < TURNS) {
  await app.s.evaluate(`(path) => window.leafwendTest.page().reader.open(path).then(() => window.leafwendTest.page().reader.goToSpread(${5 + TURNS}))`, [turnBook]);
  await app.settle();
  app.key("ctrl+f");
  await app.s.waitFor("() => !document.querySelector('[data-find]').hidden", 10000);
  await app.s.evaluate(`() => { const input = document.querySelector('[data-find-input]'); input.value = 'zzqqxx'; input.dispatchEvent(new Event('input', { bubbles: true })); return true; }`);
  await sleep(TYPING_PAUSE_MS + 50);
  // The keys go to the reader, not the field; the search goes on.
  await app.s.evaluate("() => { document.activeElement.blur(); return true; }");
  restarts++;
  while (busy.length < TURNS && (await searching())) {
    const time = await turn();
    if (await searching()) busy.push(time);
  }
}
console.log(`\nkey press to both canvases showing the next spread (prefetched, reduced motion), ${turnBook.split("/").pop()}, ${TURNS} turns each:`);
console.log(`  without a search: median ${ms(median(quiet))}, p95 ${ms(quantile(quiet, 0.95))}, max ${ms(Math.max(...quiet))}`);
console.log(`  while a cold search runs: median ${ms(median(busy))}, p95 ${ms(quantile(busy, 0.95))}, max ${ms(Math.max(...busy))} (${restarts} search${restarts === 1 ? "" : "es"})`);
console.log(`  median with over without: ${(median(busy) / median(quiet)).toFixed(2)}x (goal: within 1.2x)`);
await app.stop();
scratch.remove();
