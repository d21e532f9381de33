// A folder of 2,000 PDFs dropped on the window with a real drag: the time from
// the drop to the toast, and the longest stall of the page's main thread
// meanwhile. Reference in the same run: `find` listing the same folder, and
// list_pdfs asked alone through the channel. Prints figures; asserts nothing.
import { spawnSync } from "node:child_process";
import { mkdirSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { dropOnWindow } from "../e2e/drag.mjs";
import { makePdf } from "../e2e/fixtures-pdf.mjs";
import { startApp, tempDir } from "../e2e/harness.mjs";
import { median } from "./figures.mjs";

const BOOKS = 2000;
const PER_FOLDER = 100;
const RUNS = 3;

const folder = tempDir("leafwend-bench-drop-");
const shelf = join(folder.path, "shelf");
const bytes = makePdf({ pages: [{ width: 400, height: 600, content: "0.5 g 0 0 400 600 re f" }] });
for (let i = 0; i < BOOKS; i++) {
  const sub = join(shelf, `part ${String(Math.floor(i / PER_FOLDER)).padStart(2, "0")}`);
  if (i % PER_FOLDER === 0) mkdirSync(sub, { recursive: true });
  writeFileSync(join(sub, `book ${String(i).padStart(4, "0")}.pdf`), bytes);
}

const ms = (x) => `${x.toFixed(0).padStart(6)} ms`;

function timeFind() {
  const started = process.hrtime.bigint();
  const result = spawnSync("find", [shelf, "-maxdepth", "5", "-iname", "*.pdf"], { encoding: "utf8" });
  const elapsed = Number(process.hrtime.bigint() - started) / 1e6;
  if (result.stdout.trim().split("\n").length !== BOOKS) throw new Error("find saw another number of PDFs");
  return elapsed;
}

// Watches the page: when the drop arrives, when the busy line and the toast
// show, and the longest gap between ticks of a 4 ms timer (a main-thread stall).
const WATCH = `() => {
  const w = { stall: 0, toast: null, busy: null, drop: null, text: null };
  let last = performance.now();
  w.timer = setInterval(() => {
    const now = performance.now();
    if (w.drop !== null && w.toast === null) w.stall = Math.max(w.stall, now - last);
    last = now;
  }, 4);
  const toastText = document.querySelector('[data-toast-text]');
  const busy = document.querySelector('[data-intake-busy]');
  new MutationObserver(() => {
    if (w.drop !== null && w.toast === null && !document.querySelector('[data-toast]').hidden) {
      w.toast = performance.now();
      w.text = toastText.textContent;
    }
  }).observe(document.querySelector('[data-toast]'), { attributes: true, childList: true, subtree: true });
  new MutationObserver(() => {
    if (w.drop !== null && w.busy === null && !busy.hidden) w.busy = performance.now();
  }).observe(busy, { attributes: true });
  window.__watch = w;
  return window.leafwendHost.listen('drag-drop', () => { w.drop = performance.now(); last = w.drop; }).then(() => true);
}`;

const app = await startApp({ ready: "page" });
try {
  const finds = [];
  const scans = [];
  for (let run = 0; run < RUNS; run++) {
    finds.push(timeFind());
    const scan = await app.session.evaluate(`(dir) => {
      const started = performance.now();
      return window.leafwendHost.invoke('list_pdfs', { directory: dir }).then((paths) => [performance.now() - started, paths.length]);
    }`, [shelf]);
    scans.push(scan.value[0]);
  }

  const drops = [];
  for (const label of ["new folder", "same folder again"]) {
    await app.probe("hideToast");
    await app.session.evaluate(WATCH);
    await dropOnWindow([shelf]);
    const w = await app.session.waitFor("() => window.__watch.toast !== null && window.__watch", 120000);
    await app.session.evaluate("() => { clearInterval(window.__watch.timer); return true; }");
    drops.push({ label, toToast: w.toast - w.drop, stall: w.stall, busy: w.busy === null ? null : w.busy - w.drop, text: w.text });
  }
  const books = (await app.session.evaluate("() => window.leafwendTest.page().store.books.length")).value;

  console.log(`Folder drop: ${BOOKS} PDFs in ${BOOKS / PER_FOLDER} subfolders (page cache warm)`);
  console.log(`  find (reference), median of ${RUNS}   ${ms(median(finds))}`);
  console.log(`  list_pdfs through the channel         ${ms(median(scans))}   ${(median(scans) / median(finds)).toFixed(1)} x find`);
  for (const d of drops) {
    console.log(`  ${d.label.padEnd(18)} drop → toast       ${ms(d.toToast)}   ${(d.toToast / median(finds)).toFixed(1)} x find   "${d.text}"`);
    console.log(`  ${"".padEnd(18)} longest stall      ${ms(d.stall)}   busy line shown ${d.busy === null ? "no (done under 250 ms)" : `after ${d.busy.toFixed(0)} ms`}`);
  }
  console.log(`  books in the library afterwards      ${books}`);
} finally {
  await app.stop();
  folder.remove();
}
