// The cold start of a book read before, without WebDriver: the program is
// started directly with the book's path and told to log its start
// (LEAFWEND_START_LOG=1: the host writes its own steps and the page's frames
// to its error output), from the process's start to the reader's first frame, its kept
// picture and the frame with both pages drawn; with the picture kept and
// without, beside `mutool draw` of the same two pages as a whole process, the
// runs taking turns. The 1.1 GB, 600-page scanned book at page 150 and the
// corpus's text document. `LEAFWEND_BENCH_BINARY` runs another build. Prints
// figures; asserts nothing. The big book is made by scanned-book.mjs.
import { spawn } from "node:child_process";
import { join } from "node:path";
import { appEnv, BINARY, CORPUS, pollUntil, run, startApp, tempDir } from "../e2e/harness.mjs";
import { record, seedLibrary } from "../e2e/library-seed.mjs";
import { median } from "./figures.mjs";
import { keptFiles, keptNames, setKeptFiles } from "./kept-picture.mjs";
import { BOOK, ensureBook } from "./scanned-book.mjs";

const RUNS = Number(process.env.RUNS ?? 5);
const LONG = 120000;
const binary = process.env.LEAFWEND_BENCH_BINARY ?? BINARY;
const BOOKS = [
  { name: "scanned book, 1.1 GB, 600 pages, at page 150", path: BOOK, title: "scanned-book", lastPage: 149 },
  { name: "TAMReview.pdf (text), at page 10", path: join(CORPUS, "TAMReview.pdf"), title: "TAMReview", lastPage: 9 },
];

const now = () => performance.timeOrigin + performance.now();
const ms = (x) => (Number.isFinite(x) ? `${Math.round(x)} ms` : "-");

/** Reads once through WebDriver, so that the spread rests and its picture is kept; gives the picture's files. */
async function keepPicture(dataHome, book) {
  const app = await startApp({ dataHome, binary, ready: "page", readyTimeout: LONG, scriptTimeout: LONG });
  try {
    await app.probe("clickCard", book.title, ".book-open");
    await pollUntil(() => keptNames(dataHome), (names) => names.length > 0, LONG);
    return keptFiles(dataHome);
  } finally {
    await app.stop();
  }
}

/** One start with the book's path, until its pages are drawn: each logged step as ms from the process's start. */
function coldStart(dataHome, book) {
  const startedAt = now();
  const child = spawn(binary, [book.path], {
    env: appEnv({ dataHome, env: { LEAFWEND_START_LOG: "1" } }),
    stdio: ["ignore", "ignore", "pipe"],
  });
  const steps = {};
  let pages = null;
  return new Promise((resolve, reject) => {
    const timer = setTimeout(() => child.kill("SIGKILL"), LONG);
    let rest = "";
    const take = (chunk) => {
      const lines = (rest + chunk.toString()).split("\n");
      rest = lines.pop();
      for (const line of lines) {
        const found = /leafwend-start (\S+) ([\d.]+)(?: (.*))?/.exec(line);
        if (!found) continue;
        const [, step, at, detail] = found;
        if (!(step in steps)) steps[step] = { at: Number(at) - startedAt, detail: detail && JSON.parse(detail) };
        if (step === "timings" && !pages) {
          pages = steps;
          child.kill("SIGTERM");
        }
      }
    };
    child.stderr.on("data", take);
    child.on("exit", () => {
      clearTimeout(timer);
      if (pages) resolve(pages);
      else reject(new Error(`the program ended before its pages were drawn: ${JSON.stringify(steps)}`));
    });
  });
}

function mutoolDraw(book, height, scratch) {
  const startedAt = now();
  const pages = `${book.lastPage + 1},${book.lastPage + 2}`;
  run("mutool", ["draw", "-q", "-h", String(height), "-o", join(scratch, "page-%d.pnm"), book.path, pages]);
  return now() - startedAt;
}

// In the order they come; `call:` and `answer:` are the first of each command.
const STEPS = [
  "host-main", "gtk-ready", "registered", "context-made", "view-made", "window-shown", "web-process", "page-load",
  "link", "serve:index.html",
  "load-committed", "script", "call:load_library", "call:take_pending_files", "answer:take_pending_files",
  "call:file_info", "call:spread_picture_load", "answer:spread_picture_load", "first-frame", "reader-frame",
  "picture", "call:read_range", "pages",
];

function row(label, values) {
  const xs = values.filter(Number.isFinite);
  return `    ${label.padEnd(40)} median ${ms(median(xs)).padStart(8)}   (${values.map(ms).join(", ")})`;
}

ensureBook();
console.log(`cold start with a book's path to its spread on screen, ${binary} (${RUNS} runs each, taking turns)`);
for (const book of BOOKS) {
  const data = tempDir("leafwend-bench-cold-");
  const scratch = tempDir("leafwend-bench-mutool-");
  try {
    seedLibrary(data.path, [record(book.path, { lastPage: book.lastPage })]);
    const picture = await keepPicture(data.path, book);
    const setPicture = (present) => setKeptFiles(data.path, picture, present);
    const withPicture = [];
    const without = [];
    const mutool = [];
    for (let i = 0; i < RUNS; i++) {
      setPicture(true);
      withPicture.push(await coldStart(data.path, book));
      setPicture(false);
      without.push(await coldStart(data.path, book));
      const height = without.at(-1).pages.detail?.heights?.[0] ?? 1600;
      mutool.push(mutoolDraw(book, height, scratch.path));
    }
    const at = (runs, step) => runs.map((steps) => steps[step]?.at ?? NaN);
    const height = without[0].pages.detail?.heights?.[0];
    console.log(`\n  ${book.name}; kept picture ${picture.length === 1 ? "" : "NOT "}found; pages drawn ${height} px high`);
    console.log(`   from the process's start, picture kept:`);
    for (const step of STEPS) console.log(row(step, at(withPicture, step)));
    console.log(`   from the process's start, no picture:`);
    for (const step of ["script", "first-frame", "reader-frame", "pages"]) console.log(row(step, at(without, step)));
    console.log(`   mutool draw -h ${height} of the same two pages, whole process:`);
    console.log(row("mutool", mutool));
    const ratio = (runs) => median(at(runs, "pages")) / median(mutool);
    console.log(`   pages drawn over mutool: ${ratio(without).toFixed(2)}x without the picture, ${ratio(withPicture).toFixed(2)}x with it (goal: within 2x)`);
    const timings = withPicture[0].timings?.detail;
    if (timings) console.log(`   the page's own timings in the first run with the picture (ms from its navigation): ${JSON.stringify(timings)}`);
    const served = Object.entries(withPicture[0]).filter(([step]) => step.startsWith("serve:"));
    console.log(`   page files served in that run (Brotli decode; over 64 KiB compressed on a worker thread): ${served.map(([step, { detail }]) => `${step.slice(6)} ${detail.decodeMs.toFixed(1)} ms`).join(", ")}`);
  } finally {
    data.remove();
    scratch.remove();
  }
}
