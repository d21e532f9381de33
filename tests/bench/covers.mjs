// Covers and the library screen with many books, in the real program. Prints
// figures; asserts nothing.
//   1. 50 new corpus-sized books: time from the page's start until every cover
//      shows, beside mutool drawing the same 50 first pages at 420 px one after
//      another; then the same 50 at the next start (covers read back).
//   2. 5,000 records whose covers are not stored yet: time until the library's
//      first frame with cards (beside the 50-book library's), the longest gap
//      between frames while the visible covers fill in, and while the grid is
//      scrolled 20,000 px.
import { spawnSync } from "node:child_process";
import { copyFileSync, mkdirSync, readdirSync, statSync, symlinkSync } from "node:fs";
import { join } from "node:path";
import { CORPUS, startApp, tempDir } from "../e2e/harness.mjs";
import { record, seedLibrary } from "../e2e/library-seed.mjs";
import { sleep } from "../e2e/webdriver.mjs";

const ms = (value) => `${Math.round(value)} ms`;
// The password-protected corpus file has no cover to draw.
const SOURCES = readdirSync(CORPUS).filter((name) => name.endsWith(".pdf") && name !== "issue6010_1.pdf").sort();

/** Newest first in the order given. */
const seed = (dataHome, paths) =>
  seedLibrary(dataHome, paths.map((path, i) => record(path, { title: `책 ${i + 1}`, addedAt: 100000 - i })));

// LEAFWEND_BENCH_BINARY: another build to compare, with its program/ and webext/ beside it.
async function run(dataHome, until, timeout = 600000) {
  const app = await startApp({ dataHome, binary: process.env.LEAFWEND_BENCH_BINARY });
  const deadline = Date.now() + timeout;
  let counts;
  for (;;) {
    counts = (await app.session.evaluate("() => window.leafwendTest.frameLog.counts()")).value ?? [];
    if (until(counts) || Date.now() > deadline) break;
    await sleep(250);
  }
  return { app, counts };
}

/**
 * Scrolls the shelf 250 px a frame for 80 frames. The scroll runs in the page
 * on its own; its frames may be slow, so it is watched from here with a time
 * limit instead of awaited in one script call.
 */
async function scrollShelf(session) {
  const from = (await session.evaluate("() => performance.now()")).value;
  await session.evaluate(`() => {
    const main = document.querySelector('[data-book-grid]').closest('main');
    const state = (window.benchScroll = { steps: 0, done: false });
    const step = () => {
      main.scrollTop += 250;
      if (++state.steps < 80) requestAnimationFrame(step);
      else state.done = true;
    };
    requestAnimationFrame(step);
  }`);
  const deadline = Date.now() + 120000;
  let state = { steps: 0, done: false };
  while (!state.done && Date.now() < deadline) {
    await sleep(500);
    state = (await session.evaluate("() => window.benchScroll")).value;
  }
  const to = (await session.evaluate("() => performance.now()")).value;
  const frames = (await session.evaluate("(from) => window.leafwendTest.frameLog.frames(from)", [from])).value;
  const gaps = frames.slice(1).map((time, i) => time - frames[i]).sort((a, b) => a - b);
  return { ...state, elapsed: to - from, median: gaps[gaps.length >> 1] ?? 0, worst: gaps.at(-1) ?? 0 };
}

const work = tempDir("leafwend-bench-covers-");
try {
  // 1. Fifty distinct files cycling through the corpus.
  const books = join(work.path, "books");
  mkdirSync(books);
  const paths = Array.from({ length: 50 }, (_, i) => {
    const source = SOURCES[i % SOURCES.length];
    const path = join(books, `${String(i).padStart(2, "0")}-${source}`);
    copyFileSync(join(CORPUS, source), path);
    return path;
  });
  const bytes = paths.reduce((sum, path) => sum + statSync(path).size, 0);
  const data50 = join(work.path, "data50");
  seed(data50, paths);

  const allReady = (counts) => counts.some((count) => count.ready >= 50);
  const first = await run(data50, allReady);
  const cards50 = first.counts.find((count) => count.cards > 0);
  const done50 = first.counts.find((count) => count.ready >= 50);
  await first.app.stop();

  const mutoolStart = process.hrtime.bigint();
  for (const path of paths) {
    spawnSync("mutool", ["draw", "-q", "-h", "420", "-o", join(work.path, "ref.ppm"), path, "1"]);
  }
  const mutool = Number(process.hrtime.bigint() - mutoolStart) / 1e6;

  const second = await run(data50, allReady);
  const cardsAgain = second.counts.find((count) => count.cards > 0);
  const doneAgain = second.counts.find((count) => count.ready >= 50);
  const names = (await second.app.session.evaluate("() => window.leafwendTest.commandLog.records().map((r) => r.name)")).value;
  await second.app.stop();

  console.log(`50 new books (${(bytes / 1048576).toFixed(1)} MiB, ${SOURCES.length} corpus files copied):`);
  console.log(`  first start: library shown at ${ms(cards50.at)}, every cover shown at ${done50 ? ms(done50.at) : "never"}` +
    ` (page start to last cover); mutool draws the 50 first pages at 420 px in ${ms(mutool)}` +
    (done50 ? ` (ratio ${((done50.at - cards50.at) / mutool).toFixed(1)} for the covers after the library shows)` : ""));
  console.log(`  next start: library shown at ${ms(cardsAgain.at)}, every cover shown at ${doneAgain ? ms(doneAgain.at) : "never"};` +
    ` read_range calls: ${names.filter((name) => name === "read_range").length}, cover_load calls: ${names.filter((name) => name === "cover_load").length}`);

  // 2. Five thousand records on links to the corpus: every one a new cover.
  const many = join(work.path, "many");
  mkdirSync(many);
  const manyPaths = Array.from({ length: 5000 }, (_, i) => {
    const path = join(many, `${String(i).padStart(4, "0")}.pdf`);
    symlinkSync(join(CORPUS, SOURCES[i % SOURCES.length]), path);
    return path;
  });
  const data5000 = join(work.path, "data5000");
  seed(data5000, manyPaths);
  const big = await run(data5000, (counts) => counts.some((count) => count.cards > 0), 120000);
  const cards5000 = big.counts.find((count) => count.cards > 0);
  // Let the visible covers fill in for a while, then scroll.
  const s = big.app.session;
  let built = 0;
  for (let i = 0; i < 240; i++) {
    const last = big.counts.at(-1) ?? (await s.evaluate("() => window.leafwendTest.frameLog.counts().at(-1)")).value;
    built = (await s.evaluate("() => document.querySelectorAll('.book-card').length")).value;
    const counts = (await s.evaluate("() => window.leafwendTest.frameLog.counts()")).value;
    if (counts.at(-1).ready >= built) break;
    await sleep(500);
  }
  const fillCounts = (await s.evaluate("() => window.leafwendTest.frameLog.counts()")).value;
  const filledAt = fillCounts.at(-1).at;
  const fillFrames = (await s.evaluate("(from) => window.leafwendTest.frameLog.frames(from)", [cards5000.at])).value;
  const gap = (frames) => frames.slice(1).reduce((worst, time, i) => Math.max(worst, time - frames[i]), 0);
  const fillStall = gap(fillFrames.filter((time) => time <= filledAt + 1));

  const scrolled = await scrollShelf(s);
  await big.app.stop();

  // The same shelf with every file absent: no lookups answer with a PDF, no
  // render runs, so only the shelf's own work and painting are left.
  const absent = join(work.path, "absent");
  seed(absent, manyPaths.map((path) => `${path}.absent`));
  const bare = await run(absent, (counts) => counts.some((count) => count.cards > 0), 120000);
  await sleep(3000);
  const bareScroll = await scrollShelf(bare.app.session);
  await bare.app.stop();

  console.log("5,000 records, no cover stored:");
  console.log(`  library's first frame with cards at ${ms(cards5000.at)} after the page's start ` +
    `(50 books: ${ms(cardsAgain.at)}; ratio ${(cards5000.at / cardsAgain.at).toFixed(2)}); ${built} cards built`);
  console.log(`  longest gap between frames while the ${fillCounts.at(-1).ready} visible covers filled in ` +
    `(${ms(filledAt - cards5000.at)}): ${ms(fillStall)}; a frame is 17 ms`);
  const scrollLine = (scroll) => `${scroll.steps} frames in ${ms(scroll.elapsed)}` +
    `${scroll.done ? "" : " (stopped at the time limit)"}, median frame ${ms(scroll.median)}, longest ${ms(scroll.worst)}`;
  console.log(`  scrolling 20,000 px in 80 frames while covers load: ${scrollLine(scrolled)}`);
  console.log(`  the same shelf with every file absent (no cover work; cards dimmed): ${scrollLine(bareScroll)}` +
    ` (ratio of medians ${(scrolled.median / bareScroll.median).toFixed(2)})`);
} finally {
  work.remove();
}
