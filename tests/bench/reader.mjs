// The reader on the 352-page corpus book, in the real program with real key
// presses. Prints figures; asserts nothing.
//  - key press to both canvases showing the new spread, pages already
//    prefetched, reduced motion on: median and p95 over 100 turns, beside the
//    frame interval and mutool drawing the same two pages;
//  - animated turns: frames per turn and the longest gap between frames;
//  - memory (PSS) of the program's processes while paging the whole book
//    forward and back: it should level off once the 16-picture cache is full.
import { spawnSync } from "node:child_process";
import { join } from "node:path";
import { CORPUS, startApp, tempDir } from "../e2e/harness.mjs";
import { record, seedLibrary } from "../e2e/library-seed.mjs";
import { sleep } from "../e2e/webdriver.mjs";
import { mainWindowId, xdotool } from "../e2e/x11.mjs";
import { quantile } from "./figures.mjs";
import { programProcesses, pssOf } from "./processes.mjs";
import { installTurnTimer, timedTurn } from "./turn-timer.mjs";

const BOOK = join(CORPUS, "freeculture.pdf");
const TURNS = Number(process.env.TURNS ?? 100);
const ANIMATED_TURNS = 20;
const START_PAGE = 20;

const ms = (x) => `${x.toFixed(1)} ms`;

const data = tempDir("leafwend-bench-data-");
seedLibrary(data.path, [record(BOOK, { lastPage: START_PAGE })]);

const app = await startApp({ args: [BOOK], dataHome: data.path, scriptTimeout: 600000 });
const s = app.session;
const windowId = mainWindowId();
const key = (name) => xdotool("windowactivate", "--sync", windowId, "key", name);

/** The reader once it shows a book, no turn is running and a canvas holds a picture. */
const settled = () =>
  app.waitForProbe(
    "readerState",
    (st) => !!st && st.path !== null && !st.animating && st.pendingSteps === 0 && st.centreColour.some((colour) => colour !== null),
    { timeoutMs: 60000 },
  );
const { renderHeight } = await settled();
console.log(`book: freeculture.pdf, 352 pages, rendered at ${renderHeight} px; window ${windowId}`);

await installTurnTimer(s);

// Lets the prefetch of the neighbours finish: the visible pages and two spreads each way.
async function prefetched() {
  const done = await s.evaluate("() => window.leafwendTest.page().reader.rendersSettled().then(() => true)");
  if (!done.ok) throw new Error(done.error);
  await sleep(50);
}

/** One animated turn by a real key press, measured in the page by benchAnimatedTurn. */
async function animatedTurn() {
  await prefetched();
  // The page listens for the key before it is pressed: on a busy machine a
  // key sent a fixed while after the call could come first and never be seen.
  const armed = await s.evaluate("() => { window.benchPending = window.benchAnimatedTurn(); return true; }");
  if (!armed.ok) throw new Error(armed.error);
  key("Right");
  const result = await s.evaluate("() => window.benchPending");
  if (!result.ok) throw new Error(result.error);
  return result.value;
}

const keyTimes = [];
let slowTurns = 0;
for (let i = 0; i < TURNS; i++) {
  await prefetched();
  const took = await timedTurn(s, () => key("Right"));
  keyTimes.push(took);
  if (took > 100) slowTurns++;
}

// mutool drawing the two pages of one spread at the same height, in this run.
const scratch = tempDir("leafwend-bench-");
const mutoolRuns = [];
for (let i = 0; i < 5; i++) {
  const t = process.hrtime.bigint();
  spawnSync("mutool", ["draw", "-q", "-h", String(renderHeight), "-o", join(scratch.path, "p%d.pnm"), BOOK, "60,61"]);
  mutoolRuns.push(Number(process.hrtime.bigint() - t) / 1e6);
}
scratch.remove();
const frame = await s.evaluate(`() => new Promise((resolve) => {
  const stamps = [];
  const step = (now) => { stamps.push(now); if (stamps.length < 31) requestAnimationFrame(step); else resolve((stamps[30] - stamps[0]) / 30); };
  requestAnimationFrame(step);
})`);
console.log(`\nkey press to both canvases showing the next spread (prefetched, reduced motion), ${TURNS} turns:`);
console.log(`  median ${ms(quantile(keyTimes, 0.5))}, p95 ${ms(quantile(keyTimes, 0.95))}, max ${ms(Math.max(...keyTimes))}` +
  `; ${slowTurns} turns over 100 ms (pictures not ready yet)`);
console.log(`  references: a frame is ${ms(frame.value)} here; mutool draw -h ${renderHeight} of two pages ${ms(quantile(mutoolRuns, 0.5))} (median of 5)`);
console.log(`  ratio of the median to one frame: ${(quantile(keyTimes, 0.5) / frame.value).toFixed(2)}`);

// ---- animated turns
await s.evaluate("() => { window.benchReducedMotion = false; return true; }");
await s.evaluate(`() => {
  window.benchAnimatedTurn = () => new Promise((resolve) => {
    const flipper = document.querySelector('[data-flipper]');
    const reader = window.leafwendTest.page().reader;
    window.addEventListener('keydown', () => {
      const stamps = [];
      let seen = false;
      const step = (now) => {
        if (!flipper.hidden) { seen = true; stamps.push(now); }
        if (seen && flipper.hidden && !reader.state.animating) {
          const gaps = stamps.slice(1).map((t, i) => t - stamps[i]);
          resolve({ frames: stamps.length, longestGap: Math.max(0, ...gaps), length: stamps.at(-1) - stamps[0] });
        } else requestAnimationFrame(step);
      };
      requestAnimationFrame(step);
    }, { capture: true, once: true });
  });
  return true;
}`);
const animated = [];
for (let i = 0; i < ANIMATED_TURNS; i++) animated.push(await animatedTurn());
const frames = animated.map((a) => a.frames);
const gaps = animated.map((a) => a.longestGap);
console.log(`\nanimated turns (0.45 s each), ${ANIMATED_TURNS} turns:`);
console.log(`  frames per turn: median ${quantile(frames, 0.5)}, least ${Math.min(...frames)}, most ${Math.max(...frames)}` +
  ` (at ${ms(frame.value)} a frame a 0.45 s turn has room for ${Math.round(450 / frame.value)})`);
console.log(`  longest gap between frames: median ${ms(quantile(gaps, 0.5))}, worst ${ms(Math.max(...gaps))}`);
console.log(`  leaf on screen: median ${ms(quantile(animated.map((a) => a.length), 0.5))}`);

// ---- memory while paging the whole book forward and back (MEMORY=0 skips it)
if (process.env.MEMORY === "0") {
  await app.stop();
  data.remove();
  process.exit(0);
}
await s.evaluate("() => { window.benchReducedMotion = true; return true; }");
const processes = programProcesses(app.dataHome);
const fmt = (p) => `${p.total.toFixed(0)} MiB (${Object.entries(p.each).map(([k, v]) => `${k} ${v.toFixed(0)}`).join(", ")})`;
console.log(`\nmemory while paging the whole book, processes: ${processes.map((p) => `${p.comm} ${p.pid}`).join(", ")}`);
await s.evaluate("() => window.leafwendTest.page().reader.goToSpread(0)");
await settled();
console.log(`  at the first spread: ${fmt(pssOf(processes))}`);
const curve = [];
for (const [direction, label] of [[1, "forward"], [-1, "back"]]) {
  const t = Date.now();
  for (let step = 1; step <= 176; step++) {
    const turned = await s.evaluate(
      `async (d) => {
        const reader = window.leafwendTest.page().reader;
        const before = reader.state.spread;
        reader.queueStep(d);
        while (reader.state.animating || reader.state.pendingSteps !== 0) await new Promise((r) => setTimeout(r, 5));
        return reader.state.spread !== before;
      }`,
      [direction],
    );
    if (!turned.ok) throw new Error(turned.error);
    if (step % 22 === 0) {
      const now = pssOf(processes);
      curve.push(now.total);
      console.log(`  ${label.padEnd(7)} ${String(step).padStart(3)} spreads: ${fmt(now)}`);
    }
  }
  console.log(`  ${label}: 176 spreads in ${((Date.now() - t) / 1000).toFixed(1)} s`);
}
const tail = curve.slice(2);
console.log(`  after the first 44 spreads: lowest ${Math.min(...tail).toFixed(0)} MiB, highest ${Math.max(...tail).toFixed(0)} MiB`);

await app.stop();
data.remove();
