// Trimmed margins and night pages on a generated scan with known margins
// (tests/e2e/fixtures-trim.mjs), in one run of the real program with real key
// presses: how long finding a page's box takes beside rendering it, what
// night pages cost as the CSS filter in use beside a pass over the pixels, the
// turn from key to screen with both on and both off, and how much of the book
// area the text covers untrimmed and trimmed. Prints figures; asserts nothing.
import { spawnSync } from "node:child_process";
import { writeFileSync } from "node:fs";
import { join } from "node:path";
import { inkBox, SCREEN_LUMA, trimScan } from "../e2e/fixtures-trim.mjs";
import { startApp, tempDir } from "../e2e/harness.mjs";
import { record, seedLibrary } from "../e2e/library-seed.mjs";
import { sleep } from "../e2e/webdriver.mjs";
import { median, percentile } from "./figures.mjs";
import { installTurnTimer, timedTurn } from "./turn-timer.mjs";

const PAGES = 60;
// Each run turns forward from spread 1, so no more than the book holds.
const TURNS = Math.min(Number(process.env.TURNS ?? 20), 25);
const DETECTED = 12;

const ms = (x) => `${x.toFixed(1)} ms`;
const files = tempDir("leafwend-bench-trim-");
const data = tempDir("leafwend-bench-trim-data-");
const path = join(files.path, "scan.pdf");
writeFileSync(path, trimScan(PAGES));
seedLibrary(data.path, [record(path, { lastPage: 1, lastOpenedAt: 1 })]);

const app = await startApp({ args: [path], dataHome: data.path });
const s = app.session;
await s.cmd("POST", "/timeouts", { script: 600000 });
const windowId = spawnSync("xdotool", ["search", "--onlyvisible", "--name", "^Leafwend"], { encoding: "utf8" })
  .stdout.trim().split("\n")[0];
const key = (name) => spawnSync("xdotool", ["windowactivate", "--sync", windowId, "key", "--clearmodifiers", name]);

const SETTLED = `() => { const p = window.leafwendTest.page(); const st = p && p.reader.state;
  return !!st && p.reader.currentPath !== null && !st.animating && st.pendingSteps === 0
    && document.querySelector('[data-page="left"]').width + document.querySelector('[data-page="right"]').width > 0; }`;
const evaluate = async (expression, args) => {
  const result = await s.evaluate(expression, args);
  if (!result.ok) throw new Error(result.error);
  return result.value;
};
async function settle() {
  await s.waitFor(SETTLED, 60000);
  await evaluate("() => window.leafwendTest.page().reader.rendersSettled().then(() => true)");
  await sleep(50);
}
await settle();
const { renderHeight } = await evaluate("() => window.leafwendTest.page().reader.state");
console.log(`book: generated scan, ${PAGES} pages of 800 × 1200 grey pixels, rendered at ${renderHeight} px`);

// 1. Finding the box beside the render, on a second open of the same file.
const detection = await evaluate(`async (path, height, count) => {
  const { pdf, trim } = window.leafwendTest;
  const doc = await pdf.openDocument(path);
  const rows = [];
  for (let page = 0; page < count; page++) {
    const t0 = performance.now();
    const bitmap = await pdf.renderBitmap(doc, page, height);
    const t1 = performance.now();
    const pixels = trim.samplePicture(bitmap);
    const t2 = performance.now();
    trim.findContentBox(pixels);
    const t3 = performance.now();
    rows.push({ render: t1 - t0, sample: t2 - t1, find: t3 - t2 });
    bitmap.close();
  }
  await pdf.closeDocument(doc);
  return rows;
}`, [path, renderHeight, DETECTED]);
const share = detection.map((row) => (row.sample + row.find) / row.render);
console.log(`\nbox finding beside the page's render (${DETECTED} pages, render at ${renderHeight} px):`);
console.log(`  render        median ${ms(median(detection.map((r) => r.render)))}`);
console.log(`  small copy    median ${ms(median(detection.map((r) => r.sample)))}, max ${ms(Math.max(...detection.map((r) => r.sample)))}`);
console.log(`  box finding   median ${ms(median(detection.map((r) => r.find)))}, max ${ms(Math.max(...detection.map((r) => r.find)))}`);
console.log(`  both / render median ${(median(share) * 100).toFixed(1)} %, max ${(Math.max(...share) * 100).toFixed(1)} %`);

// 2. The share of the book area the text covers, untrimmed and trimmed, from the screen itself.
async function coverage() {
  await settle();
  await sleep(300);
  const area = await evaluate(`() => { const r = document.querySelector('[data-book-area]').getBoundingClientRect();
    return { x: r.x, y: r.y, width: r.width, height: r.height }; }`);
  const screen = await evaluate(SCREEN_LUMA, [await s.screenshot(), area]);
  const spine = Math.round(screen.width / 2);
  const boxes = [inkBox(screen, { columns: [0, spine - 3] }), inkBox(screen, { columns: [spine + 3, screen.width] })];
  const block = boxes.reduce((sum, box) => sum + (box.right - box.left) * (box.bottom - box.top), 0);
  const ink = boxes.reduce((sum, box) => sum + box.count, 0);
  return { block: block / (screen.width * screen.height), ink: ink / (screen.width * screen.height) };
}
const percent = (x) => `${(x * 100).toFixed(1)} %`;
const untrimmed = await coverage();
key("t");
await s.waitFor(`() => !!document.querySelector('[data-page="left"]').dataset.trim`, 60000);
const trimmed = await coverage();
console.log(`\nshare of the book area the text covers (spread 2-3):`);
console.log(`  untrimmed  text blocks ${percent(untrimmed.block)}, ink ${percent(untrimmed.ink)}`);
console.log(`  trimmed    text blocks ${percent(trimmed.block)}, ink ${percent(trimmed.ink)}`);
key("t");
await s.waitFor(`() => !document.querySelector('[data-page="left"]').dataset.trim`, 60000);

// 3. Night pages: switched on a drawn spread, to the second frame after, as the
// CSS filter on both canvases and as the reader does it (its item: the spread
// drawn again from cached pictures through the pixel pass); and one pass alone.
const night = await evaluate(`async (path, height) => {
  const { pdf, trim } = window.leafwendTest;
  const canvases = [...document.querySelectorAll('[data-page]')];
  const item = document.querySelector('[data-night-toggle]');
  const frame = () => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve)));
  const switches = [];
  for (let i = 0; i < 10; i++) {
    await frame();
    const t0 = performance.now();
    for (const canvas of canvases) canvas.style.filter = i % 2 === 0 ? trim.NIGHT_FILTER : '';
    await frame();
    switches.push(performance.now() - t0);
  }
  const redraws = [];
  for (let i = 0; i < 10; i++) {
    await frame();
    const wanted = canvases[0].dataset.night === undefined;
    const t0 = performance.now();
    item.click();
    while ((canvases[0].dataset.night !== undefined) !== wanted) await new Promise((resolve) => requestAnimationFrame(resolve));
    await frame();
    redraws.push(performance.now() - t0);
  }
  const doc = await pdf.openDocument(path);
  const passes = [];
  for (let page = 0; page < 6; page++) {
    const bitmap = await pdf.renderBitmap(doc, page, height);
    const t0 = performance.now();
    const canvas = new OffscreenCanvas(bitmap.width, bitmap.height);
    const context = canvas.getContext('2d', { willReadFrequently: true });
    context.drawImage(bitmap, 0, 0);
    const image = context.getImageData(0, 0, bitmap.width, bitmap.height);
    trim.nightPixels(image.data);
    context.putImageData(image, 0, 0);
    (await createImageBitmap(canvas)).close();
    passes.push(performance.now() - t0);
    bitmap.close();
  }
  await pdf.closeDocument(doc);
  return { switches, redraws, passes };
}`, [path, renderHeight]);
console.log(`\nnight pages, switched on a drawn spread, to the second frame after (10 switches each):`);
console.log(`  CSS filter on both canvases           median ${ms(median(night.switches))}, max ${ms(Math.max(...night.switches))}`);
console.log(`  the reader's item (pixel pass redraw) median ${ms(median(night.redraws))}, max ${ms(Math.max(...night.redraws))}`);
console.log(`  one page's pixel pass alone (read, map, write back): median ${ms(median(night.passes))}, max ${ms(Math.max(...night.passes))}`);

// 4. Key to screen, both off and both on (reduced motion from here on).
await installTurnTimer(s);
async function turns() {
  await evaluate("() => window.leafwendTest.page().reader.goToSpread(1).then(() => true)");
  await settle();
  const times = [];
  for (let i = 0; i < TURNS; i++) {
    await settle();
    times.push(await timedTurn(s, () => key("Right")));
  }
  return times;
}
const report = (name, times) =>
  console.log(`  ${name.padEnd(30)} median ${ms(median(times))}, p95 ${ms(percentile(times, 95))}, max ${ms(Math.max(...times))}`);
console.log(`\nkey to both canvases showing the next spread (prefetched, reduced motion), ${TURNS} turns each:`);
report("trim and night off", await turns());
key("t");
await evaluate(`() => { if (!document.querySelector('[data-book-area]').classList.contains('is-night')) document.querySelector('[data-night-toggle]').click(); return true; }`);
await s.waitFor(`() => !!document.querySelector('[data-page="left"]').dataset.trim`, 60000);
report("trim and night on (first read)", await turns());
report("trim and night on (boxes known)", await turns());
// The same with night pages as the CSS filter on the canvases and the leaf's faces instead of the pass.
await evaluate(`() => { document.querySelector('[data-night-toggle]').click();
  for (const canvas of document.querySelectorAll('[data-page], .flipper-face')) canvas.style.filter = window.leafwendTest.trim.NIGHT_FILTER;
  return true; }`);
await s.waitFor(`() => document.querySelector('[data-page="left"]').dataset.night === undefined`, 60000);
report("trim on, night as CSS filter", await turns());

await app.stop();
files.remove();
data.remove();
