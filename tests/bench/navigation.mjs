// Finding a place in a book, in the real program with real key presses and
// wheel turns. Prints figures; asserts nothing.
//  - table of contents: F9 to the panel painted, for a generated 300-page book
//    with 300 outline entries (the first open builds the list, later ones
//    show it again);
//  - page overview: G to the grid painted and to the first thumbnails painted
//    (and to every thumbnail in view), for the 600-page scanned book
//    (scanned-book.mjs) and the 352-page corpus book;
//  - the longest gap between frames while the wheel scrolls the overview;
//  - beside the time of one spread render in the same run: a jump to a
//    spread not rendered yet, key press to both pages painted;
//  - the web process's processor time by thread while the first G fills the
//    view (llvmpipe is software GL, "WebCore: Worker" PDF.js's worker).
// LEAFWEND_BENCH_BINARY: another build to compare, with its program/ and webext/ beside it.
// LEAFWEND_BENCH_OVERVIEW_ONLY=1 leaves out the table of contents.
// LEAFWEND_BENCH_OUTLINE_ONLY=1 leaves out the page overview.
// LEAFWEND_BENCH_RECOGNITION_PAUSED=1 pauses the background text recognition
// of scanned pages before measuring, to tell its share apart.
import { spawnSync } from "node:child_process";
import { readdirSync, readFileSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { makePdf } from "../e2e/fixtures-pdf.mjs";
import { regularOutline, withOutline } from "../e2e/fixtures-outline.mjs";
import { CORPUS, startApp, tempDir } from "../e2e/harness.mjs";
import { record, seedLibrary } from "../e2e/library-seed.mjs";
import { sleep } from "../e2e/webdriver.mjs";
import { BOOK as SCANNED, BOOK_RECIPE, ensureBook } from "./scanned-book.mjs";

const OPENS = 8;
const WHEEL_NOTCHES = 60;

const ms = (x) => `${x.toFixed(0)} ms`;
const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];

const SETTLED = `() => { const p = window.leafwendTest && window.leafwendTest.page(); const st = p && p.reader.state;
  return !!st && p.reader.currentPath !== null && !st.animating && st.pendingSteps === 0
    && [...document.querySelectorAll('[data-page="left"], [data-page="right"]')].some((c) => c.dataset.pageNumber); }`;

// Resolves with the times from the next key event to the frame after each condition first held.
const MEASURE = `() => {
  window.benchKey = (conditions) => new Promise((resolve) => {
    window.addEventListener('keydown', (event) => {
      const start = event.timeStamp;
      const times = conditions.map(() => undefined);
      const check = () => {
        conditions.forEach((holds, i) => {
          if (times[i] === undefined && holds()) {
            times[i] = null;
            requestAnimationFrame((painted) => { times[i] = painted - start; });
          }
        });
        if (times.every((t) => t !== undefined && t !== null)) resolve(times);
        else requestAnimationFrame(check);
      };
      requestAnimationFrame(check);
    }, { capture: true, once: true });
  });
  return true;
}`;

/** Processor time in ms by thread name of the web process started with this data folder; llvmpipe threads together. */
function threadTimes(dataHome) {
  const pid = readdirSync("/proc").filter((d) => /^\d+$/.test(d)).find((d) => {
    try {
      return readFileSync(`/proc/${d}/comm`, "utf8").startsWith("WebKitWebProces") && readFileSync(`/proc/${d}/environ`, "utf8").includes(dataHome);
    } catch {
      return false;
    }
  });
  const times = {};
  if (!pid) return times;
  for (const task of readdirSync(`/proc/${pid}/task`)) {
    try {
      const stat = readFileSync(`/proc/${pid}/task/${task}/stat`, "utf8");
      const name = stat.slice(stat.indexOf("(") + 1, stat.lastIndexOf(")")).replace(/^llvmpipe.*/, "llvmpipe");
      const fields = stat.slice(stat.lastIndexOf(")") + 2).split(" ");
      times[name] = (times[name] ?? 0) + (Number(fields[11]) + Number(fields[12])) * 10;
    } catch {
      // The thread ended meanwhile.
    }
  }
  return times;
}

const timesBetween = (before, after) =>
  Object.entries(after).map(([name, t]) => [name, t - (before[name] ?? 0)]).filter(([, t]) => t >= 50)
    .sort((a, b) => b[1] - a[1]).map(([name, t]) => `${name} ${ms(t)}`).join(", ");

async function openProgram(path, lastPage) {
  const data = tempDir("leafwend-bench-data-");
  seedLibrary(data.path, [record(path, { lastPage })]);
  const app = await startApp({ args: [path], dataHome: data.path, binary: process.env.LEAFWEND_BENCH_BINARY });
  const s = app.session;
  await s.cmd("POST", "/timeouts", { script: 600000 });
  await s.waitFor(SETTLED, 120000);
  if (process.env.LEAFWEND_BENCH_RECOGNITION_PAUSED) {
    const status = "document.querySelector('[data-ocr-status]')";
    const shown = await s.evaluate(`() => new Promise((resolve) => { const t = Date.now();
      const look = () => (!${status}.hidden && !${status}.disabled) || Date.now() - t > 20000 ? resolve(!${status}.hidden && !${status}.disabled) : setTimeout(look, 100); look(); })`);
    if (shown.value) await s.evaluate(`() => { ${status}.click(); return true; }`);
  }
  await s.evaluate("() => window.leafwendTest.page().reader.rendersSettled().then(() => true)");
  await s.evaluate(MEASURE);
  const windowId = spawnSync("xdotool", ["search", "--onlyvisible", "--name", "^Leafwend"], { encoding: "utf8" })
    .stdout.trim().split("\n")[0];
  const key = (name) => spawnSync("xdotool", ["windowactivate", "--sync", windowId, "key", "--clearmodifiers", name]);
  /** A key press, and the times to the frames after each condition (function texts) first held. */
  const measureKey = async (name, ...conditions) => {
    const pending = s.evaluate(`() => window.benchKey([${conditions.join(", ")}])`);
    await sleep(30);
    key(name);
    const result = await pending;
    if (!result.ok) throw new Error(result.error);
    return result.value;
  };
  return {
    s,
    key,
    windowId,
    threads: () => threadTimes(data.path),
    measureKey,
    async stop() {
      await app.stop();
      data.remove();
    },
  };
}

/** A jump with Ctrl+G to a page far from anything rendered: key press to both pages painted. */
async function spreadRender(program, page) {
  await program.s.evaluate("() => window.leafwendTest.page().reader.rendersSettled().then(() => true)");
  program.key("ctrl+g");
  await program.s.waitFor("() => document.activeElement === document.querySelector('[data-goto]')");
  spawnSync("xdotool", ["type", "--delay", "20", String(page)]);
  const wanted = JSON.stringify([String(page - (page % 2)), String(page + 1 - (page % 2))]);
  const result = await program.measureKey(
    "Return",
    `() => JSON.stringify([...document.querySelectorAll('[data-page="left"], [data-page="right"]')].map((c) => c.dataset.pageNumber)) === ${JSON.stringify(wanted)}`,
  );
  return result[0];
}

const IN_VIEW = `(() => { const box = document.querySelector('[data-overview]').getBoundingClientRect();
  return [...document.querySelectorAll('[data-overview-page]')].filter((t) => { const r = t.getBoundingClientRect(); return r.bottom > box.top && r.top < box.bottom; }); })()`;
const GRID_SHOWN = "() => !document.querySelector('[data-overview]').hidden && document.querySelectorAll('[data-overview-page]').length > 0";
const ONE_DRAWN = `() => ${IN_VIEW}.some((t) => t.dataset.drawn !== undefined)`;
const ALL_DRAWN = `() => { const seen = ${IN_VIEW}; return seen.length > 0 && seen.every((t) => t.dataset.drawn !== undefined); }`;

/** G on spreads whose thumbnails were never drawn, once more where they were, then the wheel; prints what it saw. */
async function overview(name, path, lastPage, jumps) {
  const program = await openProgram(path, lastPage);
  const { s } = program;
  const spreads = [];
  const opens = [];
  let fillThreads;
  for (const page of jumps) {
    spreads.push(await spreadRender(program, page));
    await s.evaluate("() => window.leafwendTest.page().reader.rendersSettled().then(() => true)");
    const before = program.threads();
    opens.push(await program.measureKey("g", GRID_SHOWN, ONE_DRAWN, ALL_DRAWN));
    fillThreads ??= timesBetween(before, program.threads());
    program.key("Escape");
    await sleep(300);
  }
  const again = await program.measureKey("g", GRID_SHOWN, ONE_DRAWN, ALL_DRAWN);
  const count = (await s.evaluate("() => document.querySelectorAll('[data-overview-page]').length")).value;
  // The wheel over the overview, one notch every 50 ms: frames meanwhile.
  const box = (await s.evaluate("() => { const r = document.querySelector('[data-overview]').getBoundingClientRect(); return { x: r.x + r.width / 2, y: r.y + r.height / 2 }; }")).value;
  spawnSync("xdotool", ["mousemove", "--window", program.windowId, String(Math.round(box.x)), String(Math.round(box.y))]);
  const from = (await s.evaluate("() => performance.now()")).value;
  const startTop = (await s.evaluate("() => document.querySelector('[data-overview]').scrollTop")).value;
  for (let i = 0; i < WHEEL_NOTCHES; i++) {
    spawnSync("xdotool", ["click", "5"]);
    await sleep(50);
  }
  await sleep(300);
  const scroll = (await s.evaluate(`(from) => {
    const frames = window.leafwendTest.frameLog.frames(from);
    const gaps = frames.slice(1).map((t, i) => t - frames[i]);
    const sorted = [...gaps].sort((a, b) => a - b);
    const drawn = document.querySelectorAll('[data-overview-page][data-drawn]').length;
    return { longest: Math.max(...gaps), p99: sorted[Math.floor(sorted.length * 0.99)], frames: frames.length,
      span: frames.at(-1) - frames[0], scrolled: document.querySelector('[data-overview]').scrollTop, drawn };
  }`, [from])).value;
  const frame = (await s.evaluate(`() => new Promise((resolve) => {
    const stamps = [];
    const step = (now) => { stamps.push(now); if (stamps.length < 31) requestAnimationFrame(step); else resolve((stamps[30] - stamps[0]) / 30); };
    requestAnimationFrame(step);
  })`)).value;
  await program.stop();

  const column = (i) => opens.map((o) => ms(o[i])).join(", ");
  console.log(`\n${name}, ${count} thumbnails:`);
  console.log(`  one spread render (Ctrl+G jump to pages not rendered yet, key press to both painted): ${spreads.map(ms).join(", ")}`);
  console.log(`  G to the grid painted: ${column(0)}; again where drawn before: ${ms(again[0])}`);
  console.log(`  G to the first thumbnail in view painted: ${column(1)}; again: ${ms(again[1])}`);
  console.log(`  G to every thumbnail in view painted: ${column(2)}; again: ${ms(again[2])}`);
  console.log(`  processor time by thread, first G until every thumbnail in view painted: ${fillThreads}`);
  console.log(`  wheel, ${WHEEL_NOTCHES} notches over ${ms(scroll.span)}: scrolled ${Math.round(scroll.scrolled - startTop)} px,` +
    ` longest gap between frames ${ms(scroll.longest)}, p99 ${ms(scroll.p99)}, ${scroll.drawn} thumbnails drawn by then; a frame is ${ms(frame)} here`);
}

// ---- table of contents: 300 pages, 30 chapters of 9 sections = 300 entries
if (!process.env.LEAFWEND_BENCH_OVERVIEW_ONLY) {
  const files = tempDir("leafwend-bench-nav-");
  const outlined = join(files.path, "outlined.pdf");
  const pages = Array.from({ length: 300 }, (_, i) => ({
    width: 420,
    height: 600,
    content: `${((40 + (i % 40) * 4) / 255).toFixed(6)} g 0 0 420 600 re f`,
  }));
  writeFileSync(outlined, makePdf({ pages, catalogEntries: withOutline(regularOutline(30, 9, 10)) }));
  {
    const program = await openProgram(outlined, 150);
    const { s } = program;
    const entries = "() => !document.querySelector('[data-outline]').hidden && document.querySelectorAll('[data-outline-item]').length === 300";
    const closed = "() => document.querySelector('[data-outline]').hidden";
    const opens = [];
    for (let i = 0; i < OPENS; i++) {
      opens.push((await program.measureKey("F9", entries))[0]);
      await program.measureKey("F9", closed);
      await sleep(100);
    }
    const spread = await spreadRender(program, 41);
    const count = (await s.evaluate("() => document.querySelectorAll('[data-outline-item]').length")).value;
    await program.stop();
    console.log(`table of contents, generated 300-page book with ${count} entries (30 chapters of 9 sections):`);
    console.log(`  F9 to the panel painted, first open (the list is built): ${ms(opens[0])}`);
    console.log(`  F9 to the panel painted, later opens: ${opens.slice(1).map(ms).join(", ")} (median ${ms(median(opens.slice(1)))})`);
    console.log(`  one spread render in the same run (Ctrl+G jump, key press to both pages painted): ${ms(spread)}`);
  }
  files.remove();
}

// ---- page overview
if (process.env.LEAFWEND_BENCH_OUTLINE_ONLY) process.exit(0);
const started = Date.now();
const made = ensureBook();
console.log(`\nscanned book: ${BOOK_RECIPE.pages} pages of ${BOOK_RECIPE.width} x ${BOOK_RECIPE.height} JPEG` +
  (made ? ` (generated in ${((Date.now() - started) / 1000).toFixed(1)} s)` : " (cached)"));
spawnSync("cat", [SCANNED], { stdio: "ignore" });
await overview(`page overview, ${BOOK_RECIPE.pages}-page scanned book`, SCANNED, 0, [101, 451]);
await overview("page overview, freeculture.pdf (352 pages)", join(CORPUS, "freeculture.pdf"), 0, [41, 201]);
