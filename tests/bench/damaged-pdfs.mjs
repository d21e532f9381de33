// Damaged PDFs through the real program, the full set: the corpus's broken
// files, and every corpus file cut at ten points and with bytes flipped (ten
// seeded runs of 1, 8 or 64 bytes). Each is opened as a dropped file is; then
// the library screen must settle (covers included) and a good book must open.
// Prints how many opened, failed with the reader's message, hung (no end
// within 20 s) or broke the program, and the slowest, beside the open of the
// undamaged file in the same run. Asserts nothing.
//   node tests/bench/damaged-pdfs.mjs [--flips N] [--only name.pdf,...]
import { copyFileSync, readdirSync } from "node:fs";
import { join } from "node:path";
import { parseArgs } from "node:util";
import { CORPUS, startApp, tempDir } from "../e2e/harness.mjs";
import { backToLibrary, lastOpenTook, openBook } from "../e2e/open-outcome.mjs";
import { flipRuns, writeMutations } from "../e2e/pdf-mutations.mjs";
import { median } from "./figures.mjs";

const BOUND = 20000;
const { values: options } = parseArgs({ options: { flips: { type: "string", default: "10" }, only: { type: "string" } } });
const sources = options.only
  ? options.only.split(",")
  : readdirSync(CORPUS).filter((name) => name.endsWith(".pdf")).sort();

const files = tempDir("leafwend-damaged-bench-");
const originals = Object.fromEntries(
  sources.map((name) => {
    const path = join(files.path, `original-${name}`);
    copyFileSync(join(CORPUS, name), path);
    return [name, path];
  }),
);
const good = originals[sources.includes("rotation.pdf") ? "rotation.pdf" : sources[0]];
const damaged = writeMutations(files.path, { sources, flips: flipRuns(Number(options.flips)) });

let app;
async function start() {
  app = await startApp({ scriptTimeout: 3 * BOUND, ready: "page" });
}

/** Takes a book out again, so that the library stays small and covers render only for the book in hand. */
const forget = (path) =>
  app.session.evaluate(
    "(p) => { const page = window.leafwendTest.page(); page.store.remove(p); page.covers.forget(p); page.documents.forget(p); return true; }",
    [path],
  );

/** The library screen settles and the good book opens with a picture. */
async function stillUsable() {
  if (!(await backToLibrary(app, BOUND))) return false;
  const again = await openBook(app, good, { bound: BOUND, door: "library" });
  return again.outcome === "opened" && again.drawn && (await backToLibrary(app, BOUND)) !== null;
}

const ms = (x) => `${Math.round(x)} ms`;

await start();
const began = Date.now();

// A first open starts PDF.js's worker: not counted.
const warmUp = join(files.path, "warm-up.pdf");
copyFileSync(good, warmUp);
await openBook(app, warmUp, { bound: BOUND });
await backToLibrary(app, BOUND);
await forget(warmUp);

// The undamaged files first: each is the reference for its mutations.
const reference = {};
for (const [name, path] of Object.entries(originals)) {
  const result = await openBook(app, path, { bound: BOUND });
  if (result.outcome === "hung") result.tookInTheEnd = await lastOpenTook(app, 3 * BOUND);
  reference[name] = result;
  await backToLibrary(app, BOUND);
  if (path !== good) await forget(path);
}

const results = [];
let restarts = 0;
for (const file of damaged) {
  let result;
  try {
    result = await openBook(app, file.path, { bound: BOUND });
  } catch (error) {
    result = { outcome: "wrong", ms: NaN, message: String(error.message) };
  }
  if (result.outcome === "hung") result.tookInTheEnd = await lastOpenTook(app, 3 * BOUND);
  let usable = false;
  try {
    usable = await stillUsable();
  } catch {
    // counted below
  }
  results.push({ ...file, ...result, usable });
  process.stdout.write(result.outcome === "opened" ? "o" : result.outcome === "failed" ? "f" : result.outcome[0].toUpperCase());
  if (!usable) {
    // A broken program would fail every later file: start it again.
    restarts += 1;
    await app.stop().catch(() => {});
    await start();
    await openBook(app, good, { bound: BOUND });
    await backToLibrary(app, BOUND);
  } else {
    await forget(file.path);
  }
}
process.stdout.write("\n");
await app.stop();
files.remove();

const count = (outcome) => results.filter((r) => r.outcome === outcome).length;
const opened = results.filter((r) => r.outcome === "opened");
const failed = results.filter((r) => r.outcome === "failed");
console.log(`files: ${results.length} (${damaged.filter((f) => f.name === f.source).length} damaged corpus files, ` +
  `${sources.length} sources x (10 cuts + ${options.flips} flip runs)), run took ${((Date.now() - began) / 1000).toFixed(0)} s`);
console.log(`opened: ${opened.length} (with a picture: ${opened.filter((r) => r.drawn).length}, page 1 not drawable: ${opened.filter((r) => !r.drawn).length})`);
console.log(`failed cleanly with the reader's message: ${failed.length}`);
console.log(`hung (no end within ${BOUND / 1000} s): ${count("hung")}`);
console.log(`other endings: ${count("wrong")}`);
console.log(`program not usable afterwards (library screen or good book): ${results.filter((r) => !r.usable).length}, restarts: ${restarts}`);
console.log(`median open: opened ${ms(median(opened.map((r) => r.ms)))}, failed ${ms(median(failed.map((r) => r.ms)))}; ` +
  `undamaged originals ${ms(median(Object.values(reference).map((r) => r.ms)))}`);

console.log("slowest five, beside the undamaged file in the same run:");
for (const r of [...results].filter((r) => Number.isFinite(r.ms)).sort((a, b) => b.ms - a.ms).slice(0, 5)) {
  const base = reference[r.source];
  const beside = base ? `; ${r.source} itself ${base.outcome} in ${ms(base.ms)} (x${(r.ms / base.ms).toFixed(1)})` : "";
  console.log(`  ${r.name}: ${r.outcome} in ${ms(r.ms)}${beside}`);
}
const bad = results.filter((r) => !["opened", "failed"].includes(r.outcome) || !r.usable);
if (bad.length) {
  console.log("files that hung, ended otherwise or left the program unusable:");
  for (const r of bad) {
    const end = r.outcome === "hung" ? `, ended after ${r.tookInTheEnd === null ? "more than a minute" : ms(r.tookInTheEnd)}` : "";
    console.log(`  ${r.name}: ${r.outcome}${end}, usable afterwards: ${r.usable}, ${JSON.stringify(r.message)}`);
  }
}
const reasons = new Map();
for (const r of failed) {
  const reason = r.message.split("\n")[1].replace(/\d+/g, "N");
  reasons.set(reason, (reasons.get(reason) ?? 0) + 1);
}
console.log("failure reasons:");
for (const [reason, n] of [...reasons].sort((a, b) => b[1] - a[1])) console.log(`  ${n} x ${reason}`);
const originalsNotOpened = Object.entries(reference).filter(([, r]) => r.outcome !== "opened");
if (originalsNotOpened.length) {
  const end = (r) => (r.outcome === "hung" ? `, ended after ${r.tookInTheEnd === null ? "more than a minute" : ms(r.tookInTheEnd)}` : "");
  console.log(`undamaged files that did not open: ${originalsNotOpened.map(([name, r]) => `${name} (${r.outcome}${end(r)})`).join(", ")}`);
}
