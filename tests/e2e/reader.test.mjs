// The reader in the real window, driven by real X input: opening at the stored
// page, every way of turning, the lone cover, landscape books, fullscreen,
// zoom and pan, failures, second launches and closing right after a turn.
import assert from "node:assert/strict";
import { spawnSync } from "node:child_process";
import { writeFileSync } from "node:fs";
import { join } from "node:path";
import { after, before, describe, test } from "node:test";
import { greyBook } from "./fixtures-pdf.mjs";
import { appEnv, BINARY, CORPUS, pollUntil, startApp, tempDir, waitUntilNoInstance } from "./harness.mjs";
import { record, seedLibrary, storedLibrary } from "./library-seed.mjs";
import { sleep } from "./webdriver.mjs";
import { closeWindow, mainWindowId, pointAt, pressKeys, windowsOfClass, windowTitle, xdotool, xprop } from "./x11.mjs";

const BOOK = join(CORPUS, "freeculture.pdf");
const LONG = 30000;

/** The page a canvas of a generated book shows, told by its grey; -1 for an empty canvas. */
const pageOfColour = (colour) => (colour === null ? -1 : Math.round((colour[0] - 20) / 15));

/** The reader as the page sees it (the readerState probe), and the page each canvas shows. */
const withPages = (state) => state && { ...state, pages: state.centreColour.map(pageOfColour) };

async function readerState(app) {
  const result = await app.probe("readerState");
  assert.ok(result.ok, result.error);
  return withPages(result.value);
}

/** The reader's state once `accept` holds for it. */
const waitForReader = (app, accept, timeoutMs) =>
  app.waitForProbe("readerState", (state) => state && accept(withPages(state)), { timeoutMs }).then(withPages);

/**
 * Waits until the reader has settled on `spread` with its pictures drawn. A jump
 * keeps the old pictures up until the new ones are ready, so when `pages` is
 * given the wait also lasts until the canvases show those pages.
 */
async function settledOn(app, spread, pages = null, timeout = LONG) {
  await waitForReader(
    app,
    (s) => s.spread === spread && !s.animating && s.pendingSteps === 0 && s.flipperHidden && s.hasImages.some(Boolean) &&
      (!pages || JSON.stringify(s.pages) === JSON.stringify(pages)),
    timeout,
  );
  return readerState(app);
}

async function openApp(args, books, options = {}) {
  const data = tempDir("leafwend-reader-data-");
  seedLibrary(data.path, books);
  const app = await startApp({ args, dataHome: data.path, ready: "page", readyTimeout: LONG, ...options });
  const windowId = () => mainWindowId();
  return {
    ...app,
    dataHome: data.path,
    windowId,
    focus() {
      xdotool("windowactivate", "--sync", windowId());
    },
    key(...names) {
      pressKeys(windowId(), ...names);
    },
    /** Real pointer at client coordinates of the page (the web view fills the window). */
    pointer(x, y) {
      pointAt(windowId(), x, y);
    },
    async rect(selector) {
      return (await app.probe("box", selector)).value;
    },
    async stop() {
      await app.stop();
      data.remove();
    },
  };
}

describe("reading a generated book with real input", () => {
  const files = tempDir("leafwend-reader-");
  const path = join(files.path, "grey.pdf");
  let app;
  before(async () => {
    // 12 portrait pages; with the lone cover there are 7 spreads.
    writeFileSync(path, greyBook(12, 400, 600));
    app = await openApp([path], [record(path, { lastPage: 5 })]);
  });
  after(async () => {
    await app?.stop();
    files.remove();
  });

  test("opens at the stored page", async () => {
    const state = await settledOn(app, 3);
    assert.deepEqual([state.pages, state.label, state.slider, state.lastPage], [[5, 6], "6-7 / 12쪽", "3", 5]);
    assert.equal(state.message, null);
    assert.equal(state.toggleText, "표지 단독: 켬");
    const title = windowTitle(app.windowId());
    assert.equal(title, "Leafwend — grey");
  });

  test("keys turn and jump, and the label and stored page follow", async () => {
    const steps = [
      ["Right", 4, [7, 8]],
      ["Next", 5, [9, 10]], // PageDown
      ["Left", 4, [7, 8]],
      ["space", 5, [9, 10]],
      ["Prior", 4, [7, 8]], // PageUp
      ["Home", 0, [-1, 0]],
      ["End", 6, [11, -1]],
    ];
    for (const [key, spread, pages] of steps) {
      app.key(key);
      const state = await settledOn(app, spread, pages);
      assert.deepEqual(state.pages, pages, key);
      assert.equal(state.lastPage, Math.max(0, pages[0]), key);
      assert.equal(state.slider, String(spread), key);
    }
    const last = await readerState(app);
    assert.equal(last.label, "12 / 12쪽");
  });

  test("the last spread sets finishedAt once; going back keeps it", async () => {
    const first = (await readerState(app)).finishedAt;
    assert.equal(typeof first, "number");
    app.key("Left");
    await settledOn(app, 5);
    app.key("End");
    const again = await settledOn(app, 6);
    assert.equal(again.finishedAt, first);
    app.key("Home");
    assert.equal((await settledOn(app, 0)).finishedAt, first);
  });

  test("a wheel notch, and a click in each half, turn one spread", async () => {
    const area = await app.rect("[data-book-area]");
    app.focus();
    app.pointer(area.x + area.width * 0.75, area.y + area.height / 2);
    xdotool("click", 5);
    assert.deepEqual((await settledOn(app, 1, [1, 2])).pages, [1, 2]);
    xdotool("click", 4);
    assert.deepEqual((await settledOn(app, 0, [-1, 0])).pages, [-1, 0]);
    xdotool("click", 1);
    assert.deepEqual((await settledOn(app, 1, [1, 2])).pages, [1, 2]);
    app.pointer(area.x + area.width * 0.25, area.y + area.height / 2);
    xdotool("click", 1);
    assert.deepEqual((await settledOn(app, 0, [-1, 0])).pages, [-1, 0]);
  });

  test("the slider jumps where it is released", async () => {
    const slider = await app.rect("[data-page-slider]");
    app.focus();
    app.pointer(slider.x + slider.width - 2, slider.y + slider.height / 2);
    xdotool("click", 1);
    const state = await settledOn(app, 6, [11, -1]);
    assert.deepEqual([state.pages, state.label, state.lastPage], [[11, -1], "12 / 12쪽", 11]);
    // The slider gave the focus back: arrows still turn.
    app.key("Left");
    assert.deepEqual((await settledOn(app, 5, [9, 10])).pages, [9, 10]);
  });

  test("the lone-cover toggle keeps the first page in view", async () => {
    app.key("Home");
    await settledOn(app, 0);
    app.key("Right", "Right");
    assert.deepEqual((await settledOn(app, 2, [3, 4])).pages, [3, 4]);
    const toggle = await app.rect("[data-cover-toggle]");
    app.pointer(toggle.x + toggle.width / 2, toggle.y + toggle.height / 2);
    xdotool("click", 1);
    let state = await waitForReader(app, (s) => s.toggleText === "표지 단독: 끔");
    state = await settledOn(app, 1, [2, 3]);
    assert.deepEqual([state.pages, state.label, state.lastPage], [[2, 3], "3-4 / 12쪽", 2]);
    xdotool("click", 1);
    state = await settledOn(app, 1, [1, 2]);
    assert.deepEqual([state.pages, state.toggleText], [[1, 2], "표지 단독: 켬"]);
    const stored = await app.session.evaluate(`(p) => window.leafwendTest.page().store.find(p).isCoverSingle`, [path]);
    assert.equal(stored.value, true);
  });

  test("F11 and Escape change the window's fullscreen state", async () => {
    const fullscreen = () => /_NET_WM_STATE_FULLSCREEN/.test(xprop(app.windowId(), "_NET_WM_STATE"));
    assert.equal(fullscreen(), false);
    app.key("F11");
    await pollUntil(fullscreen, (on) => on, 5000, 100);
    assert.equal(fullscreen(), true);
    app.key("Escape");
    await pollUntil(fullscreen, (on) => !on, 5000, 100);
    assert.equal(fullscreen(), false);
    app.key("Escape");
    await sleep(300);
    assert.equal(fullscreen(), false);
  });
});

describe("zoom and pan with the real pointer", () => {
  let app;
  before(async () => {
    app = await openApp([BOOK], [record(BOOK, { lastPage: 100 })]);
  });
  after(async () => {
    await app?.stop();
  });

  test("a corpus book opens at its stored page", async () => {
    const state = await settledOn(app, 50);
    assert.deepEqual([state.label, state.lastPage, state.hasImages], ["100-101 / 352쪽", 99, [true, true]]);
  });

  test("Ctrl+wheel zooms about the pointer, a drag pans, Ctrl+0 goes back", async () => {
    const area = await app.rect("[data-book-area]");
    app.focus();
    const at = { x: area.x + area.width * 0.6, y: area.y + area.height * 0.3 };
    app.pointer(at.x, at.y);
    // Where the page saw the pointer, in book-area coordinates.
    await app.session.evaluate(`() => {
      const area = document.querySelector('[data-book-area]');
      area.addEventListener('wheel', (e) => {
        const box = area.getBoundingClientRect();
        window.__wheelAt = { x: e.clientX - box.left, y: e.clientY - box.top };
      }, { once: true });
    }`);
    xdotool("keydown", "ctrl", "click", 4, "keyup", "ctrl");
    let state = await waitForReader(app, (s) => s.zoomLabel === "125%");
    assert.equal(state.zoom, 1.25);
    const point = (await app.session.evaluate("() => window.__wheelAt")).value;
    assert.ok(Math.abs(point.y - area.height * 0.3) < 20, JSON.stringify(point));
    // The sheet is taller than the view now: the point stays under the pointer vertically.
    assert.ok(Math.abs(state.pan.y + point.y * 1.25 - point.y) < 0.01, JSON.stringify(state.pan));
    assert.equal(state.spread, 50, "a zoom must not turn");
    const before = state.pan;
    xdotool("mousedown", 1);
    for (let i = 1; i <= 5; i++) {
      app.pointer(at.x, at.y + i * 8);
      await sleep(30);
    }
    xdotool("mouseup", 1);
    state = await readerState(app);
    assert.ok(Math.abs(state.pan.y - (before.y + 40)) < 0.01, `${before.y} → ${state.pan.y}`);
    assert.equal(state.spread, 50, "a drag must not turn");
    // Sharpened 250 ms after settling.
    await waitForReader(app, (s) => s.sharpened, LONG);
    app.key("ctrl+0");
    state = await waitForReader(app, (s) => s.zoom === 1 && !s.sharpened, LONG);
    assert.deepEqual([state.pan, state.zoomLabel], [{ x: 0, y: 0 }, ""]);
  });
});

describe("landscape and unreadable documents", () => {
  const files = tempDir("leafwend-reader-");
  const wide = join(files.path, "wide.pdf");
  const bad = join(files.path, "bad.pdf");
  let app;
  before(async () => {
    writeFileSync(wide, greyBook(3, 600, 400));
    writeFileSync(bad, "this is no PDF at all\n".repeat(40));
    app = await openApp([wide], [record(wide, { isCoverSingle: false })]);
  });
  after(async () => {
    await app?.stop();
    files.remove();
  });

  test("a landscape document is read a page at a time, without the toggle", async () => {
    let state = await settledOn(app, 0);
    assert.deepEqual([state.single, state.toggleHidden, state.label, state.pages[0]], [true, true, "1 / 3쪽", 0]);
    app.key("Right");
    state = await settledOn(app, 1);
    assert.deepEqual([state.label, state.pages[0], state.lastPage], ["2 / 3쪽", 1, 1]);
  });

  test("an unreadable file shows the failure in the reader", async () => {
    await app.session.evaluate("(p) => window.leafwendTest.page().intake.intakePaths([p], true)", [bad]);
    const state = await waitForReader(app, (s) => s.message && s.message !== "책을 여는 중…", LONG);
    assert.match(state.message, /^PDF를 열 수 없어요\.\n\S/);
    assert.deepEqual([state.path, state.label, state.active], [null, "", true]);
    const slider = await app.session.evaluate("() => document.querySelector('[data-page-slider]').disabled");
    assert.equal(slider.value, true);
  });
});

describe("second launch and closing", () => {
  const files = tempDir("leafwend-reader-");
  const first = join(files.path, "first.pdf");
  const second = join(files.path, "second.pdf");
  before(() => {
    writeFileSync(first, greyBook(12, 400, 600));
    writeFileSync(second, greyBook(4, 400, 600));
  });
  after(() => files.remove());

  test("a second launch replaces the open book", async () => {
    await waitUntilNoInstance();
    const app = await openApp([first], [record(first), record(second, { lastPage: 2 })], { bus: true });
    try {
      await settledOn(app, 0);
      const run = spawnSync(BINARY, [second], { env: appEnv({ dataHome: app.dataHome, bus: true }), timeout: 20000 });
      assert.equal(run.status, 0);
      await waitForReader(app, (s) => s.path === second, LONG);
      const state = await settledOn(app, 1);
      assert.deepEqual([state.label, state.pages], ["2-3 / 4쪽", [1, 2]]);
      assert.equal(windowTitle(app.windowId()), "Leafwend — second");
    } finally {
      await app.stop();
      await waitUntilNoInstance();
    }
  });

  test("closing the window right after a turn still stores the new page", async () => {
    const app = await openApp([first], [record(first, { lastPage: 5 })]);
    try {
      await settledOn(app, 3);
      const windowId = app.windowId();
      app.key("Right");
      closeWindow(windowId);
      await pollUntil(() => windowsOfClass().length, (left) => left === 0, 10000, 100);
      const stored = storedLibrary(app.dataHome).books.find((book) => book.path === first);
      assert.equal(stored.lastPage, 7);
    } finally {
      await app.stop();
    }
  });
});
