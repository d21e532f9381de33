// Books laid out as they were printed, in the real window with real X input: a
// right-to-left book (from the file's own hint), a book read a page at a time
// and a book whose pairing is shifted from one page on. Each checks the page
// both canvases say they show, and the record as stored across a restart.
import assert from "node:assert/strict";
import { spawnSync } from "node:child_process";
import { writeFileSync } from "node:fs";
import { join } from "node:path";
import { after, before, describe, test } from "node:test";
import { greyBook } from "./fixtures-pdf.mjs";
import { startApp, tempDir } from "./harness.mjs";
import { record, seedLibrary, storedLibrary } from "./library-seed.mjs";
import { sleep } from "./webdriver.mjs";

const LONG = 30000;

const xdotool = (...args) => spawnSync("xdotool", args.map(String), { encoding: "utf8" });

/** Twelve flat grey portrait pages; `catalogEntries` goes into the catalogue. */
const book = (catalogEntries = "") => greyBook(12, 400, 600, catalogEntries);

// The reader as the page sees it: both canvases' 1-based page (null while empty) and the layout menu.
const STATE = `() => {
  const page = window.leafwendTest.page();
  if (!page || !page.reader.currentPath) return null;
  const { reader, store } = page;
  const q = (selector) => document.querySelector(selector);
  const slider = q('[data-page-slider]');
  const checked = {};
  for (const name of ['rtl', 'one-page', 'shift', 'cover']) checked[name] = q('[data-layout-' + name + ']').getAttribute('aria-checked');
  return {
    ...reader.state,
    // As it would be written: a key turned off is gone, not null.
    record: JSON.parse(JSON.stringify(store.find(reader.currentPath))),
    label: q('[data-page-label]').textContent,
    pages: [q('[data-page="left"]').dataset.pageNumber ?? null, q('[data-page="right"]').dataset.pageNumber ?? null],
    slider: { value: slider.value, dir: slider.dir },
    single: q('[data-sheet]').classList.contains('is-single'),
    flipperHidden: q('[data-flipper]').hidden,
    menuOpen: !q('[data-layout-menu-list]').hidden,
    checked,
  };
}`;

/** Waits until the reader rests on `spread` with `pages` drawn on the two canvases. */
async function settledOn(app, spread, pages) {
  const result = await app.session.waitFor(
    `() => { const s = (${STATE})(); return s && s.spread === ${spread} && !s.animating && s.pendingSteps === 0
      && s.flipperHidden && JSON.stringify(s.pages) === '${JSON.stringify(pages)}' && s; }`,
    LONG,
  );
  return result;
}

async function readerState(app) {
  const result = await app.session.evaluate(STATE);
  assert.ok(result.ok, result.error);
  return result.value;
}

/** The program on one book, with its data folder kept by the caller so a restart finds the same library. */
async function openBook(dataHome, path) {
  const app = await startApp({ args: [path], dataHome });
  await app.session.waitFor("() => !!window.leafwendTest && !!window.leafwendTest.page()", LONG);
  const windowId = () => xdotool("search", "--onlyvisible", "--name", "^Leafwend").stdout.trim().split("\n")[0];
  const rect = async (selector) => {
    const result = await app.session.evaluate(
      `(s) => { const r = document.querySelector(s).getBoundingClientRect(); return { x: r.x, y: r.y, width: r.width, height: r.height }; }`,
      [selector],
    );
    return result.value;
  };
  const focus = () => xdotool("windowactivate", "--sync", windowId());
  /** Real pointer at client coordinates of the page (the web view fills the window). */
  const pointer = (x, y) => xdotool("mousemove", "--window", windowId(), Math.round(x), Math.round(y));
  return {
    ...app,
    rect,
    key(...names) {
      focus();
      xdotool("key", "--clearmodifiers", ...names);
    },
    async click(selector, fraction = 0.5) {
      const box = await rect(selector);
      focus();
      pointer(box.x + box.width * fraction, box.y + box.height / 2);
      xdotool("click", 1);
    },
    /** Opens the 보기 menu and picks one of its items, all with the real pointer. */
    async choose(item) {
      await this.click("[data-layout-menu]");
      await app.session.waitFor(`() => !document.querySelector('[data-layout-menu-list]').hidden`, LONG);
      await this.click(`[data-layout-${item}]`);
    },
    /** Where the leaf stands through the next turn: its half and its hinge, each change once. */
    async watchLeaf() {
      await app.session.evaluate(`() => {
        const flipper = document.querySelector('[data-flipper]');
        const poses = (window.__leafPoses = []);
        window.__leafWatch?.disconnect();
        window.__leafWatch = new MutationObserver(() => {
          if (flipper.hidden) return;
          const pose = (flipper.classList.contains('is-right') ? 'right' : 'left') + ' half, hinged ' + flipper.style.transformOrigin;
          if (poses[poses.length - 1] !== pose) poses.push(pose);
        });
        window.__leafWatch.observe(flipper, { attributes: true });
      }`);
      return async () => (await app.session.evaluate("() => window.__leafPoses")).value;
    },
    /** Closes the window as the reader would, so the library is written, then ends the run. */
    async close() {
      spawnSync("wmctrl", ["-i", "-c", windowId()]);
      for (let i = 0; i < 100 && xdotool("search", "--onlyvisible", "--name", "^Leafwend").stdout.trim() !== ""; i++) await sleep(100);
      await app.stop();
    },
  };
}

const storedRecord = (dataHome, path) => storedLibrary(dataHome).books.find((stored) => stored.path === path);

describe("a right-to-left book", () => {
  const files = tempDir("leafwend-layouts-");
  const data = tempDir("leafwend-layouts-data-");
  const path = join(files.path, "manga.pdf");
  let app;
  before(async () => {
    // Never opened: the file's own hint decides. /PageLayout is not followed.
    writeFileSync(path, book("/ViewerPreferences<</Direction/R2L>>/PageLayout/SinglePage"));
    seedLibrary(data.path, [record(path)]);
    app = await openBook(data.path, path);
  });
  after(async () => {
    await app?.stop();
    files.remove();
    data.remove();
  });

  test("opens right to left as the file asks, the lone cover on the left, the slider starting at the right", async () => {
    const state = await settledOn(app, 0, ["1", null]);
    assert.deepEqual([state.isRightToLeft, state.single, state.label], [true, false, "1 / 12쪽"]);
    assert.deepEqual(state.slider, { value: "0", dir: "rtl" });
    assert.equal(state.checked.rtl, "true");
    assert.equal(state.record.isRightToLeft, true);
  });

  test("Left goes forward and Right back, and the leaf turns from the left going forward", async () => {
    let poses = await app.watchLeaf();
    app.key("Left");
    let state = await settledOn(app, 1, ["3", "2"]);
    assert.deepEqual([state.label, state.record.lastPage], ["2-3 / 12쪽", 1]);
    assert.deepEqual(await poses(), ["left half, hinged right center", "right half, hinged left center"]);
    app.key("Left");
    await settledOn(app, 2, ["5", "4"]);
    poses = await app.watchLeaf();
    app.key("Right");
    state = await settledOn(app, 1, ["3", "2"]);
    assert.deepEqual(await poses(), ["right half, hinged left center", "left half, hinged right center"]);
    // Page Down still goes forward.
    app.key("Next");
    await settledOn(app, 2, ["5", "4"]);
  });

  test("a click on the left half goes forward and on the right half back; the wheel turns as before", async () => {
    const area = await app.rect("[data-book-area]");
    await app.click("[data-book-area]", 0.25);
    await settledOn(app, 3, ["7", "6"]);
    await app.click("[data-book-area]", 0.75);
    await settledOn(app, 2, ["5", "4"]);
    assert.ok(area.width > 0);
    xdotool("click", 5);
    await settledOn(app, 3, ["7", "6"]);
    xdotool("click", 4);
    await settledOn(app, 2, ["5", "4"]);
  });

  test("the slider's left end is the book's end, its right end the start", async () => {
    await app.click("[data-page-slider]", 0.003);
    let state = await settledOn(app, 6, [null, "12"]);
    assert.deepEqual([state.label, state.slider.value], ["12 / 12쪽", "6"]);
    await app.click("[data-page-slider]", 0.997);
    state = await settledOn(app, 0, ["1", null]);
    assert.equal(state.slider.value, "0");
    app.key("Left");
    await settledOn(app, 1, ["3", "2"]);
  });

  test("turned off and on again through the menu, then kept after a restart", async () => {
    await app.choose("rtl");
    let state = await settledOn(app, 1, ["2", "3"]);
    assert.deepEqual([state.isRightToLeft, state.menuOpen, state.checked.rtl, state.slider.dir], [false, false, "false", "ltr"]);
    assert.equal(state.record.isRightToLeft, undefined);
    app.key("r");
    state = await settledOn(app, 1, ["3", "2"]);
    assert.equal(state.checked.rtl, "true");
    await app.close();
    assert.equal(storedRecord(data.path, path).isRightToLeft, true);
    assert.equal(storedRecord(data.path, path).lastPage, 1);
    app = await openBook(data.path, path);
    state = await settledOn(app, 1, ["3", "2"]);
    assert.deepEqual([state.isRightToLeft, state.slider.dir], [true, "rtl"]);
  });
});

describe("a book read a page at a time", () => {
  const files = tempDir("leafwend-layouts-");
  const data = tempDir("leafwend-layouts-data-");
  const path = join(files.path, "single.pdf");
  let app;
  before(async () => {
    writeFileSync(path, book());
    seedLibrary(data.path, [record(path, { lastPage: 4, lastOpenedAt: 5, isOnePage: true })]);
    app = await openBook(data.path, path);
  });
  after(async () => {
    await app?.stop();
    files.remove();
    data.remove();
  });

  test("shows one page centred, the label N / M쪽, and turns a page at a time", async () => {
    let state = await settledOn(app, 4, ["5", null]);
    assert.deepEqual([state.single, state.label, state.checked["one-page"]], [true, "5 / 12쪽", "true"]);
    app.key("Right");
    state = await settledOn(app, 5, ["6", null]);
    assert.deepEqual([state.label, state.record.lastPage], ["6 / 12쪽", 5]);
    const sheet = await app.rect("[data-sheet]");
    const area = await app.rect("[data-book-area]");
    assert.ok(Math.abs(sheet.x + sheet.width / 2 - (area.x + area.width / 2)) < 2, "the page is centred");
  });

  test("back to two pages from the menu with the page kept, and one page again from its key, kept after a restart", async () => {
    await app.choose("one-page");
    let state = await settledOn(app, 3, ["6", "7"]);
    assert.deepEqual([state.single, state.label, state.record.isOnePage], [false, "6-7 / 12쪽", undefined]);
    app.key("o");
    state = await settledOn(app, 5, ["6", null]);
    assert.equal(state.record.isOnePage, true);
    await app.close();
    assert.deepEqual([storedRecord(data.path, path).isOnePage, storedRecord(data.path, path).lastPage], [true, 5]);
    app = await openBook(data.path, path);
    state = await settledOn(app, 5, ["6", null]);
    assert.equal(state.single, true);
  });
});

describe("a book paired again from one page on", () => {
  const files = tempDir("leafwend-layouts-");
  const data = tempDir("leafwend-layouts-data-");
  const path = join(files.path, "shifted.pdf");
  let app;
  before(async () => {
    writeFileSync(path, book());
    seedLibrary(data.path, [record(path, { lastPage: 3, lastOpenedAt: 5 })]);
    app = await openBook(data.path, path);
  });
  after(async () => {
    await app?.stop();
    files.remove();
    data.remove();
  });

  test("on 4-5 the menu makes 4 stand alone on the right, and 5-6 pair after it", async () => {
    let state = await settledOn(app, 2, ["4", "5"]);
    assert.equal(state.checked.shift, "false");
    await app.choose("shift");
    state = await settledOn(app, 2, [null, "4"]);
    assert.deepEqual([state.label, state.checked.shift, state.record.lonePages], ["4 / 12쪽", "true", [4]]);
    app.key("Right");
    state = await settledOn(app, 3, ["5", "6"]);
    assert.equal(state.checked.shift, "false");
    app.key("Right");
    await settledOn(app, 4, ["7", "8"]);
  });

  test("the lone page is kept after a restart, and its key pairs it again", async () => {
    await app.close();
    assert.deepEqual(storedRecord(data.path, path).lonePages, [4]);
    app = await openBook(data.path, path);
    let state = await settledOn(app, 4, ["7", "8"]);
    assert.deepEqual(state.lonePages, [4]);
    app.key("Left", "Left");
    await settledOn(app, 2, [null, "4"]);
    app.key("p");
    state = await settledOn(app, 2, ["4", "5"]);
    assert.deepEqual([state.lonePages, state.record.lonePages], [[], undefined]);
    // A right-to-left book sets its lone page on the left, where its lone cover stands.
    app.key("p", "r");
    state = await settledOn(app, 2, ["4", null]);
    assert.deepEqual([state.isRightToLeft, state.lonePages], [true, [4]]);
  });
});
