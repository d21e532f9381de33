// Trimmed margins and night pages in the real window: a generated scan with
// known margins, trimmed through the 보기 menu with the real pointer, measured
// on a screenshot (the text fills the book area's height but for the kept
// margin, both pages meet at the spine), stored and trimmed again after a
// restart; then night pages on the same screen: paper dark, ink light.
import assert from "node:assert/strict";
import { spawnSync } from "node:child_process";
import { readdirSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { after, before, describe, test } from "node:test";
import { inkBox, SCAN, SCREEN_LUMA, trimScan } from "./fixtures-trim.mjs";
import { APP_ID, startApp, tempDir } from "./harness.mjs";
import { record, seedLibrary, storedLibrary } from "./library-seed.mjs";
import { sleep } from "./webdriver.mjs";

const LONG = 30000;
/** The margin the reader keeps around the content, as a fraction of the page's height (trim-box.ts). */
const KEPT = 0.015;
const TOLERANCE = 4;

const xdotool = (...args) => spawnSync("xdotool", args.map(String), { encoding: "utf8" });
const windowId = () => xdotool("search", "--onlyvisible", "--name", "^Leafwend").stdout.trim().split("\n")[0];

const STATE = `() => {
  const page = window.leafwendTest.page();
  if (!page || !page.reader.currentPath) return null;
  const q = (selector) => document.querySelector(selector);
  const canvas = (side) => q('[data-page="' + side + '"]');
  const r = q('[data-book-area]').getBoundingClientRect();
  return {
    ...page.reader.state,
    record: JSON.parse(JSON.stringify(page.store.find(page.reader.currentPath))),
    pages: [canvas('left').dataset.pageNumber ?? null, canvas('right').dataset.pageNumber ?? null],
    trims: [canvas('left').dataset.trim ?? null, canvas('right').dataset.trim ?? null],
    area: { x: r.x, y: r.y, width: r.width, height: r.height },
    night: q('[data-book-area]').classList.contains('is-night'),
    nightCanvases: [canvas('left').dataset.night !== undefined, canvas('right').dataset.night !== undefined],
    checked: { trim: q('[data-trim-toggle]').getAttribute('aria-checked'), night: q('[data-night-toggle]').getAttribute('aria-checked') },
    flipperHidden: q('[data-flipper]').hidden,
  };
}`;

async function start(dataHome, path) {
  const app = await startApp({ args: [path], dataHome });
  await app.session.waitFor("() => !!window.leafwendTest && !!window.leafwendTest.page()", LONG);
  return {
    ...app,
    settled: (accept = "true") =>
      app.session.waitFor(`() => { const s = (${STATE})(); return s && !s.animating && s.pendingSteps === 0 && s.flipperHidden
        && s.pages[0] !== null && (${accept}) && s; }`, LONG),
    async click(selector) {
      const box = (await app.session.evaluate(`(s) => { const r = document.querySelector(s).getBoundingClientRect(); return { x: r.x, y: r.y, width: r.width, height: r.height }; }`, [selector])).value;
      xdotool("windowactivate", "--sync", windowId());
      xdotool("mousemove", "--window", windowId(), Math.round(box.x + box.width / 2), Math.round(box.y + box.height / 2));
      xdotool("click", 1);
    },
    async choose(selector) {
      await this.click("[data-layout-menu]");
      await app.session.waitFor(`() => !document.querySelector('[data-layout-menu-list]').hidden`, LONG);
      await this.click(selector);
    },
    key(name) {
      xdotool("windowactivate", "--sync", windowId());
      xdotool("key", "--clearmodifiers", name);
    },
    /** The book area as it is on screen now, as luma per pixel. */
    async screen(area) {
      await sleep(300);
      const png = await app.session.screenshot();
      const result = await app.session.evaluate(SCREEN_LUMA, [png, area]);
      assert.ok(result.ok, result.error);
      return result.value;
    },
    async close() {
      spawnSync("wmctrl", ["-i", "-c", windowId()]);
      for (let i = 0; i < 100 && xdotool("search", "--onlyvisible", "--name", "^Leafwend").stdout.trim() !== ""; i++) await sleep(100);
      await app.stop();
    },
  };
}

/** Where the text of spread 2-3 must be on screen when trimmed, in book-area pixels. */
function expectedText(area) {
  const cropHeight = SCAN.bottom - SCAN.top + 2 * KEPT;
  const pageHeight = area.height / cropHeight;
  const pageWidth = (pageHeight * SCAN.width) / SCAN.height;
  // The kept margin is the same number of pixels across as down.
  const margin = { x: KEPT * pageHeight, y: KEPT * pageHeight };
  const spine = area.width / 2;
  // Page 2 (even) on the left, page 3 (odd) on the right, both pushed against the spine.
  const leftWidth = (SCAN.even[1] - SCAN.even[0]) * pageWidth;
  const rightWidth = (SCAN.odd[1] - SCAN.odd[0]) * pageWidth;
  return {
    top: margin.y,
    bottom: area.height - margin.y,
    left: { left: spine - margin.x - leftWidth, right: spine - margin.x },
    right: { left: spine + margin.x, right: spine + margin.x + rightWidth },
  };
}

describe("a scan with wide margins, trimmed and at night", () => {
  const files = tempDir("leafwend-trim-");
  const data = tempDir("leafwend-trim-data-");
  const path = join(files.path, "scan.pdf");
  let app;
  before(async () => {
    writeFileSync(path, trimScan(8));
    seedLibrary(data.path, [record(path, { lastPage: 1, lastOpenedAt: 5 })]);
    app = await start(data.path, path);
  });
  after(async () => {
    await app?.stop();
    files.remove();
    data.remove();
  });

  test("untrimmed, the text sits inside the scan's margins", async () => {
    const state = await app.settled("s.spread === 1");
    assert.deepEqual([state.pages, state.trims, state.checked.trim], [["2", "3"], [null, null], "false"]);
    const text = inkBox(await app.screen(state.area));
    // Height-limited: the page is as tall as the area, the text a fraction of it.
    assert.ok(Math.abs(text.top - SCAN.top * state.area.height) <= TOLERANCE, JSON.stringify(text));
  });

  test("trimmed through the menu, the text fills the area's height but for the kept margin, and meets at the spine", async () => {
    await app.choose("[data-trim-toggle]");
    const state = await app.settled("s.trims[0] !== null && s.trims[1] !== null");
    assert.deepEqual([state.record.isTrimmed, state.checked.trim], [true, "true"]);
    const screen = await app.screen(state.area);
    const spine = Math.round(state.area.width / 2);
    const left = inkBox(screen, { columns: [0, spine - 3] });
    const right = inkBox(screen, { columns: [spine + 3, screen.width] });
    const expected = expectedText(state.area);
    const near = (shown, wanted, what) =>
      assert.ok(Math.abs(shown - wanted) <= TOLERANCE, `${what}: ${shown.toFixed(1)} on screen, ${wanted.toFixed(1)} expected`);
    for (const [name, box, wanted] of [["left", left, expected.left], ["right", right, expected.right]]) {
      near(box.top, expected.top, `${name} page's text top`);
      near(box.bottom, expected.bottom, `${name} page's text bottom`);
      near(box.left, wanted.left, `${name} page's text left`);
      near(box.right, wanted.right, `${name} page's text right`);
    }
  });

  test("turning keeps every spread trimmed to one height", async () => {
    app.key("Right");
    const state = await app.settled("s.spread === 2 && s.trims[0] !== null");
    assert.deepEqual(state.pages, ["4", "5"]);
    const [left, right] = state.trims.map((trim) => trim.split(" ").map(Number));
    assert.equal(left[1], right[1]);
    assert.equal(left[3], right[3]);
    assert.ok(left[0] > right[0], "the even page's box sits further right");
    app.key("Left");
    await app.settled("s.spread === 1");
  });

  test("at night the paper is dark and the ink light", async () => {
    const before = await app.settled("s.spread === 1 && s.trims[0] !== null");
    const day = await app.screen(before.area);
    const text = inkBox(day, { columns: [0, Math.round(before.area.width / 2) - 3] });
    const x = Math.round((text.left + text.right) / 2);
    const paperAt = Math.round(text.top / 2) * day.width + x;
    const inkAt = (text.top + 3) * day.width + x;
    assert.ok(day.luma[paperAt] > 200 && day.luma[inkAt] < 80, `day: paper ${day.luma[paperAt]}, ink ${day.luma[inkAt]}`);

    await app.choose("[data-night-toggle]");
    const state = await app.settled("s.night && s.nightCanvases[0] && s.nightCanvases[1]");
    assert.equal(state.checked.night, "true");
    const night = await app.screen(state.area);
    assert.ok(night.luma[paperAt] < 60, `night paper: ${night.luma[paperAt]}`);
    assert.ok(night.luma[inkAt] > 170, `night ink: ${night.luma[inkAt]}`);
  });

  test("both are stored and applied again after a restart, the boxes from the store", async () => {
    await app.close();
    app = null;
    const stored = storedLibrary(data.path);
    assert.equal(stored.books[0].isTrimmed, true);
    assert.equal(stored.settings.nightPages, true);
    const trims = readdirSync(join(data.path, APP_ID, "trims"));
    assert.equal(trims.filter((name) => name.endsWith(".json")).length, 1);
    app = await start(data.path, path);
    const state = await app.settled("s.spread === 1 && s.trims[0] !== null");
    assert.deepEqual([state.night, state.nightCanvases, state.checked.trim, state.checked.night], [true, [true, true], "true", "true"]);
    const boxes = await app.invoke("trim_load", { path });
    assert.ok(boxes.ok, boxes.error);
    assert.ok(boxes.value.length >= 2, JSON.stringify(boxes.value));
    assert.ok(boxes.value.every((entry) => entry.box !== null));
  });
});
