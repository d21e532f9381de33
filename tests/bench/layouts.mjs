// The reader on the 352-page corpus book in each layout, in one run of the
// real program with real key presses: from the key to both canvases showing
// the pages of the next spread (already prefetched, reduced motion on), in the
// default layout, right to left and one page at a time. Prints figures;
// asserts nothing.
import { spawnSync } from "node:child_process";
import { mkdirSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { CORPUS, startApp, tempDir } from "../e2e/harness.mjs";
import { sleep } from "../e2e/webdriver.mjs";
import { installTurnTimer, timedTurn } from "./turn-timer.mjs";

const BOOK = join(CORPUS, "freeculture.pdf");
const TURNS = Number(process.env.TURNS ?? 60);
const START_PAGE = 20;

const ms = (x) => `${x.toFixed(1)} ms`;
const quantile = (xs, q) => {
  const sorted = [...xs].sort((a, b) => a - b);
  return sorted[Math.min(sorted.length - 1, Math.floor(q * sorted.length))];
};

const data = tempDir("leafwend-bench-data-");
mkdirSync(join(data.path, "app.leafwend.Desktop"), { recursive: true });
writeFileSync(
  join(data.path, "app.leafwend.Desktop", "library.json"),
  JSON.stringify({
    version: 1,
    lastBookPath: null,
    books: [{ path: BOOK, title: "freeculture", addedAt: 1, lastOpenedAt: 1, lastPage: START_PAGE,
      pageCount: null, pageAspect: null, isCoverSingle: true, finishedAt: null }],
  }),
);

const app = await startApp({ args: [BOOK], dataHome: data.path });
const s = app.session;
await s.cmd("POST", "/timeouts", { script: 600000 });
const windowId = spawnSync("xdotool", ["search", "--onlyvisible", "--name", "^Leafwend"], { encoding: "utf8" })
  .stdout.trim().split("\n")[0];
const key = (name) => spawnSync("xdotool", ["windowactivate", "--sync", windowId, "key", name]);

const SETTLED = `() => { const p = window.leafwendTest.page(); const st = p && p.reader.state;
  return !!st && p.reader.currentPath !== null && !st.animating && st.pendingSteps === 0
    && document.querySelector('[data-page="left"]').width + document.querySelector('[data-page="right"]').width > 0; }`;
await s.waitFor(SETTLED, 60000);
const { renderHeight } = (await s.evaluate("() => window.leafwendTest.page().reader.state")).value;
console.log(`book: freeculture.pdf, 352 pages, rendered at ${renderHeight} px; window ${windowId}`);

await installTurnTimer(s);

async function prefetched() {
  const done = await s.evaluate("() => window.leafwendTest.page().reader.rendersSettled().then(() => true)");
  if (!done.ok) throw new Error(done.error);
  await sleep(50);
}

async function settle() {
  await s.waitFor(SETTLED, 60000);
  await prefetched();
}

/** Turns forward TURNS times with `forwardKey`, from the spread of START_PAGE. */
async function measure(forwardKey) {
  await s.evaluate(`() => { const r = window.leafwendTest.page().reader; return r.goToSpread(${START_PAGE / 2}).then(() => true); }`);
  await settle();
  const times = [];
  for (let i = 0; i < TURNS; i++) {
    await prefetched();
    times.push(await timedTurn(s, () => key(forwardKey)));
  }
  return times;
}

const report = (name, times) => {
  console.log(`  ${name.padEnd(28)} median ${ms(quantile(times, 0.5))}, p95 ${ms(quantile(times, 0.95))}, max ${ms(Math.max(...times))}`);
};
console.log(`\nkey press to both canvases showing the next spread's pages (prefetched, reduced motion), ${TURNS} turns each:`);
/** A layout key, then the wait until the reader shows that layout. */
async function switchLayout(name, isRightToLeft, isOnePage) {
  key(name);
  await s.waitFor(`() => { const st = window.leafwendTest.page().reader.state;
    return st.isRightToLeft === ${isRightToLeft} && st.isOnePage === ${isOnePage}; }`, 60000);
  await settle();
}

report("default (left to right)", await measure("Right"));
await switchLayout("r", true, false);
report("right to left (key Left)", await measure("Left"));
await switchLayout("r", false, false);
await switchLayout("o", false, true);
report("one page at a time", await measure("Right"));
const frame = await s.evaluate(`() => new Promise((resolve) => {
  const stamps = [];
  const step = (now) => { stamps.push(now); if (stamps.length < 31) requestAnimationFrame(step); else resolve((stamps[30] - stamps[0]) / 30); };
  requestAnimationFrame(step);
})`);
console.log(`  reference: a frame is ${ms(frame.value)} here`);

await app.stop();
data.remove();
