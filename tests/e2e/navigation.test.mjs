// Finding a place in a book in the real window with real X input: the table of
// contents of a generated book with a deep and partly broken outline and of a
// corpus book, a corpus book without one, the go-to field, the page overview,
// and all of it in fullscreen.
import assert from "node:assert/strict";
import { spawnSync } from "node:child_process";
import { writeFileSync } from "node:fs";
import { join } from "node:path";
import { after, before, describe, test } from "node:test";
import { makePdf } from "./fixtures-pdf.mjs";
import { withOutline } from "./fixtures-outline.mjs";
import { CORPUS, startApp, tempDir } from "./harness.mjs";
import { record, seedLibrary, storedLibrary } from "./library-seed.mjs";
import { sleep } from "./webdriver.mjs";

const LONG = 30000;
const FREE_CULTURE = join(CORPUS, "freeculture.pdf");
const NO_OUTLINE = join(CORPUS, "hello_world_rotated.pdf");

const xdotool = (...args) => spawnSync("xdotool", args.map(String), { encoding: "utf8" });

/** Page i of a generated book is flat grey; its canvases say which page they show anyway. */
function greyPages(count) {
  return Array.from({ length: count }, (_, i) => ({
    width: 400,
    height: 600,
    content: `${((20 + 7 * (i % 30)) / 255).toFixed(6)} g 0 0 400 600 re f`,
  }));
}

// 16 pages; with the lone cover the spreads are [-,1] [2,3] [4,5] … [16,-] (1-based).
const OUTLINE = [
  { title: "표지", to: 0 },
  {
    title: "1부",
    to: 1,
    kids: [
      { title: "1장", to: "chapter-1", kids: [{ title: "1.1", to: 4 }, { title: "없는 쪽", to: { raw: "[9999 0 R/Fit]" } }] },
      { title: "2장", to: 7 },
    ],
  },
  { title: "없는 이름", to: "nowhere" },
  { title: "제어\u0001문자\u0007제목\n끝", to: 9 },
  { title: "긴 제목 ".repeat(700), to: 10 },
  { title: "쪽이 아닌 객체", to: { raw: "[1 0 R/Fit]" } },
  { title: "고리", to: 12, loop: true },
  { title: "부록", to: 14 },
];

// What the page shows, read in one go.
const VIEW = `() => {
  const page = window.leafwendTest.page();
  if (!page) return null;
  const { reader, store } = page;
  const q = (s) => document.querySelector(s);
  const book = reader.currentPath ? store.find(reader.currentPath) : undefined;
  const outline = q('[data-outline]');
  const active = document.activeElement;
  return {
    ...reader.state,
    path: reader.currentPath,
    label: q('[data-page-label]').textContent,
    labelHidden: q('[data-page-label]').hidden,
    shown: [...document.querySelectorAll('[data-page="left"], [data-page="right"]')].map((c) => c.dataset.pageNumber ?? null),
    lastPage: book ? book.lastPage : null,
    outlineOpen: !outline.hidden,
    outlineButton: { disabled: q('[data-outline-toggle]').disabled, title: q('[data-outline-toggle]').title },
    focusInOutline: outline.contains(active),
    focused: active && active.matches('[data-outline-item]') ? active.textContent : null,
    current: [...document.querySelectorAll('[data-outline-item][aria-current="true"]')].map((e) => e.textContent),
    overviewOpen: !q('[data-overview]').hidden,
    gotoOpen: !q('[data-goto]').hidden,
    gotoFocused: active === q('[data-goto]'),
    gotoError: q('[data-goto-error]').hidden ? null : q('[data-goto-error]').textContent,
    shaking: q('[data-goto]').classList.contains('is-shaking'),
    areaWidth: q('[data-book-area]').clientWidth,
    sheetWidth: reader.state.sheetBox.width,
    settings: store.settings,
  };
}`;

async function view(app) {
  const result = await app.session.evaluate(VIEW);
  assert.ok(result.ok, result.error);
  return result.value;
}

/** Waits until the reader has settled with its canvases showing these 1-based pages (null for an empty side). */
async function showing(app, pages, timeout = LONG) {
  await app.session.waitFor(
    `() => { const v = (${VIEW})(); return v && !v.animating && v.pendingSteps === 0 && JSON.stringify(v.shown) === '${JSON.stringify(pages)}'; }`,
    timeout,
  );
  return view(app);
}

async function until(app, condition, timeout = LONG) {
  await app.session.waitFor(`() => { const v = (${VIEW})(); return !!v && (${condition})(v); }`, timeout);
  return view(app);
}

async function openApp(args, books, dataHome) {
  const data = dataHome ? null : tempDir("leafwend-nav-data-");
  const home = dataHome ?? data.path;
  if (books) seedLibrary(home, books);
  const app = await startApp({ args, dataHome: home });
  await app.session.waitFor("() => !!window.leafwendTest && !!window.leafwendTest.page()", LONG);
  const windowId = () => xdotool("search", "--onlyvisible", "--name", "^Leafwend").stdout.trim().split("\n")[0];
  return {
    ...app,
    dataHome: home,
    windowId,
    focus() {
      xdotool("windowactivate", "--sync", windowId());
    },
    key(...names) {
      this.focus();
      xdotool("key", "--clearmodifiers", ...names);
    },
    type(text) {
      this.focus();
      xdotool("type", "--delay", 30, text);
    },
    /** A real click on the first element matching the selector (and text, when given), or on its `inner` part. */
    async click(selector, text, inner) {
      const result = await app.session.evaluate(
        `(s, t, i) => { const found = [...document.querySelectorAll(s)].find((e) => t === null || e.textContent === t);
          const el = found && i ? found.querySelector(i) : found;
          if (!el) return null; el.scrollIntoView({ block: 'center' }); const r = el.getBoundingClientRect();
          return { x: r.x + r.width / 2, y: r.y + Math.min(r.height / 2, 12) }; }`,
        [selector, text ?? null, inner ?? null],
      );
      assert.ok(result.value, `${selector} ${text ?? ""} not found`);
      this.focus();
      xdotool("mousemove", "--window", windowId(), Math.round(result.value.x), Math.round(result.value.y));
      xdotool("click", 1);
    },
    async stop() {
      await app.stop();
      data?.remove();
    },
  };
}

const fullscreen = (app) =>
  /_NET_WM_STATE_FULLSCREEN/.test(spawnSync("xprop", ["-id", app.windowId(), "_NET_WM_STATE"], { encoding: "utf8" }).stdout);

describe("the table of contents of a generated book with a deep, partly broken outline", () => {
  const files = tempDir("leafwend-nav-");
  const path = join(files.path, "outline.pdf");
  const data = tempDir("leafwend-nav-data-");
  let app;
  before(async () => {
    // The file asks to open with its outline shown: the reader's own setting decides, not the file.
    writeFileSync(path, makePdf({ pages: greyPages(16), catalogEntries: withOutline(OUTLINE, { names: { "chapter-1": 3 }, pageMode: "UseOutlines" }) }));
    app = await openApp([path], [record(path, { lastPage: 5 })], data.path);
  });
  after(async () => {
    await app?.stop();
    data.remove();
    files.remove();
  });

  test("the book opens with the panel closed whatever the file asks, and F9 opens it beside the book", async () => {
    let state = await showing(app, ["6", "7"]);
    state = await until(app, (v) => !v.outlineButton.disabled);
    assert.equal(state.outlineOpen, false);
    assert.equal(state.outlineButton.title, "목차 (F9)");
    const wide = state.areaWidth;
    app.key("F9");
    // The book area narrows and the spread is laid out again in it, centred.
    const narrowed = await until(
      app,
      (v) => v.outlineOpen && v.focusInOutline && v.sheetWidth <= v.areaWidth + 0.5 && Math.abs(v.sheetBox.left - (v.areaWidth - v.sheetWidth) / 2) < 1,
    );
    assert.ok(narrowed.areaWidth < wide - 100, `${wide} → ${narrowed.areaWidth}`);
    // Pages 6-7 are inside 1.1 (page 5), the chapter being read; the focus starts there.
    assert.deepEqual([narrowed.current, narrowed.focused], [["1.1"], "1.1"]);
    assert.deepEqual(narrowed.shown, ["6", "7"]);
  });

  test("every entry is listed; broken ones dimmed without a page, titles cleaned, nothing hangs", async () => {
    const entries = await app.session.evaluate(`() => [...document.querySelectorAll('[data-outline-item]')].map((e) => ({
      title: e.textContent, page: e.dataset.page ?? null, dim: e.getAttribute('aria-disabled') === 'true',
      hidden: !!e.closest('[role=group][hidden]'), level: e.getAttribute('aria-level') }))`);
    const list = entries.value;
    const byTitle = Object.fromEntries(list.map((e) => [e.title.slice(0, 12), e]));
    assert.deepEqual(
      list.map((e) => [e.title.length > 40 ? "long" : e.title, e.page, e.dim]),
      [
        ["표지", "1", false],
        ["1부", "2", false],
        ["1장", "4", false],
        ["1.1", "5", false],
        ["없는 쪽", null, true],
        ["2장", "8", false],
        ["없는 이름", null, true],
        ["제어 문자 제목 끝", "10", false],
        ["long", "11", false],
        ["쪽이 아닌 객체", null, true],
        ["고리", "13", false],
        ["부록", "15", false],
      ],
    );
    const long = list.find((e) => e.title.length > 40);
    assert.ok(long.title.length <= 501 && long.title.endsWith("…"), `${long.title.length}`);
    assert.deepEqual([byTitle["1.1"].hidden, byTitle["2장"].hidden, byTitle["1.1"].level], [false, false, "3"]);
  });

  test("arrows move through the entries without turning, Enter jumps to the entry's spread and stores the page", async () => {
    app.key("Down");
    let state = await until(app, (v) => v.focused === "없는 쪽");
    app.key("Down");
    state = await until(app, (v) => v.focused === "2장");
    assert.deepEqual(state.shown, ["6", "7"]);
    app.key("Return");
    state = await showing(app, ["8", "9"]);
    assert.deepEqual([state.label, state.lastPage, state.current, state.focused], ["8-9 / 16쪽", 7, ["2장"], "2장"]);
    // Left and Right fold and unfold in the tree; the book stays where it is.
    app.key("Up", "Up", "Up", "Left");
    state = await until(app, (v) => v.focused === "1장");
    app.key("Left");
    state = await until(app, (v) => v.focused === "1부");
    app.key("Right", "Right");
    state = await until(app, (v) => v.focused === "1장");
    assert.deepEqual(state.shown, ["8", "9"]);
  });

  test("a click on an entry jumps, a dimmed entry does nothing, and the keys stay with the book", async () => {
    await app.click("[data-outline-item]", "부록");
    let state = await showing(app, ["14", "15"]);
    assert.equal(state.focusInOutline, false);
    await app.click("[data-outline-item]", "없는 이름");
    await sleep(300);
    assert.deepEqual((await view(app)).shown, ["14", "15"]);
    app.key("Right");
    state = await showing(app, ["16", null]);
    assert.equal(state.lastPage, 15);
  });

  test("Escape closes the panel and gives the keys back to the book; the choice is stored", async () => {
    app.key("F9");
    await until(app, (v) => !v.outlineOpen);
    app.key("F9");
    await until(app, (v) => v.outlineOpen && v.focusInOutline);
    app.key("Escape");
    let state = await until(app, (v) => !v.outlineOpen);
    assert.equal(fullscreen(app), false, "Escape in the panel leaves fullscreen alone");
    app.key("Left");
    state = await showing(app, ["14", "15"]);
    assert.equal(state.focusInOutline, false);
    await sleep(500);
    assert.deepEqual(storedLibrary(app.dataHome).settings, { outlineOpen: false });
  });

  test("an open panel is open again for the next start", async () => {
    app.key("F9");
    await until(app, (v) => v.outlineOpen);
    await sleep(500);
    assert.deepEqual(storedLibrary(app.dataHome).settings, { outlineOpen: true });
    await app.stop();
    app = await openApp([path], null, data.path);
    const state = await until(app, (v) => v.outlineOpen && v.current.length === 1);
    assert.deepEqual([state.current, state.focusInOutline], [["부록"], false]);
  });
});

describe("corpus books with and without an outline", () => {
  const data = tempDir("leafwend-nav-data-");
  let app;
  before(async () => {
    app = await openApp([FREE_CULTURE], [record(FREE_CULTURE, { lastPage: 99 }), record(NO_OUTLINE)], data.path);
  });
  after(async () => {
    await app?.stop();
    data.remove();
  });

  test("freeculture's outline opens from the bar button and leads to its chapters", async () => {
    let state = await showing(app, ["100", "101"]);
    state = await until(app, (v) => !v.outlineButton.disabled);
    await app.click("[data-outline-toggle]");
    state = await until(app, (v) => v.outlineOpen);
    // Pages 100-101 are in "6: Founders", which starts on page 97 inside "PROPERTY".
    assert.deepEqual(state.current, ["6: Founders"]);
    // Its part is folded: a click on the fold mark opens it without moving.
    await app.click("[data-outline-item]", '"PIRACY"', "[data-outline-twisty]");
    await app.session.waitFor(`() => [...document.querySelectorAll('[data-outline-item]')].some((e) => e.textContent === 'Chapter 1: Creators' && !e.closest('[hidden]'))`);
    assert.deepEqual((await view(app)).shown, ["100", "101"]);
    await app.click("[data-outline-item]", "Chapter 1: Creators");
    state = await showing(app, ["34", "35"]);
    assert.deepEqual([state.label, state.lastPage, state.current], ["34-35 / 352쪽", 33, ["Chapter 1: Creators"]]);
    const links = await app.session.evaluate(
      `() => [...document.querySelectorAll('[data-outline-item]:not([data-page])')].map((e) => e.textContent)`,
    );
    assert.deepEqual(links.value, ["*free-culture.cc/notes", "*get it", "*free-culture.cc", "*lessig.org", "*donate to creative commons"]);
  });

  test("a book without an outline shows the button disabled, says why, and F9 does nothing", async () => {
    await app.session.evaluate("(p) => window.leafwendTest.page().intake.intakePaths([p], true)", [NO_OUTLINE]);
    let state = await until(app, (v) => v.path && v.path.endsWith("hello_world_rotated.pdf") && v.shown.some(Boolean));
    state = await until(app, (v) => v.outlineButton.title !== "");
    assert.deepEqual(state.outlineButton, { disabled: true, title: "목차가 없는 책이에요" });
    assert.equal(state.outlineOpen, false);
    app.key("F9");
    await sleep(300);
    assert.equal((await view(app)).outlineOpen, false);
    // The panel is still wanted: the next book with an outline shows it.
    assert.equal(state.settings.outlineOpen, true);
  });
});

describe("go to page and the page overview on the corpus book", () => {
  const data = tempDir("leafwend-nav-data-");
  let app;
  before(async () => {
    app = await openApp([FREE_CULTURE], [record(FREE_CULTURE, { lastPage: 9 })], data.path);
  });
  after(async () => {
    await app?.stop();
    data.remove();
  });

  test("Ctrl+G turns the label into a field holding the page in view; Enter goes to the typed page", async () => {
    await showing(app, ["10", "11"]);
    app.key("ctrl+g");
    let state = await until(app, (v) => v.gotoOpen && v.gotoFocused);
    const value = await app.session.evaluate("() => document.querySelector('[data-goto]').value");
    assert.equal(value.value, "10");
    assert.equal(state.labelHidden, true);
    app.key("ctrl+a");
    app.type("200");
    app.key("Return");
    state = await showing(app, ["200", "201"]);
    assert.deepEqual([state.gotoOpen, state.labelHidden, state.lastPage], [false, false, 199]);
  });

  test("keys typed into the field stay in it; a number that is no page shakes it and says which are, for 3 s", async () => {
    await app.click("[data-page-label]");
    await until(app, (v) => v.gotoOpen && v.gotoFocused);
    app.key("ctrl+a");
    app.type("a d");
    app.key("BackSpace", "BackSpace", "BackSpace", "BackSpace");
    app.type("0");
    app.key("Return");
    let state = await until(app, (v) => v.gotoError !== null);
    assert.deepEqual([state.gotoError, state.shaking, state.gotoOpen], ["1–352쪽 사이로 적어 주세요", true, true]);
    assert.deepEqual(state.shown, ["200", "201"]);
    for (const text of ["353", "abc"]) {
      app.key("ctrl+a");
      app.type(text);
      app.key("Return");
    }
    await sleep(300);
    state = await view(app);
    assert.deepEqual([state.shown, state.lastPage, state.gotoError], [["200", "201"], 199, "1–352쪽 사이로 적어 주세요"]);
    const shownAt = Date.now();
    state = await until(app, (v) => v.gotoError === null, 6000);
    assert.ok(Date.now() - shownAt > 2000, "the message stays about 3 s");
    app.key("Escape");
    state = await until(app, (v) => !v.gotoOpen);
    assert.equal(state.labelHidden, false);
    assert.equal(fullscreen(app), false);
  });

  test("G shows every page as a thumbnail, drawn only near the view, the current spread marked", async () => {
    app.key("g");
    await until(app, (v) => v.overviewOpen);
    const summary = `() => {
      const thumbs = [...document.querySelectorAll('[data-overview-page]')];
      return { count: thumbs.length, drawn: thumbs.filter((t) => t.dataset.drawn !== undefined).map((t) => Number(t.dataset.page)),
        current: [...document.querySelectorAll('.overview-spread.is-current [data-overview-page]')].map((t) => t.dataset.page),
        first: thumbs.slice(0, 3).map((t) => t.dataset.page), scrollTop: document.querySelector('[data-overview]').scrollTop };
    }`;
    await app.session.waitFor(`() => (${summary})().drawn.length >= 6`, LONG);
    const opened = (await app.session.evaluate(summary)).value;
    assert.equal(opened.count, 352);
    assert.deepEqual(opened.current, ["200", "201"]);
    assert.deepEqual(opened.first, ["1", "2", "3"]);
    assert.ok(opened.drawn.every((page) => Math.abs(page - 200) < 120), JSON.stringify(opened.drawn));
    // The wheel scrolls the overview and turns no page behind it. The pointer
    // is put over the overview's middle and seen there by the page before the
    // wheel turns: once in CI the wheel turned pages instead, the overview
    // untouched, as if the pointer had not been over it.
    app.focus();
    const middle = "() => { const r = document.querySelector('[data-overview]').getBoundingClientRect(); return { x: Math.round(r.x + r.width / 2), y: Math.round(r.y + r.height / 2) }; }";
    let pointer;
    for (let attempt = 0; attempt < 3; attempt++) {
      const { x, y } = (await app.session.evaluate(middle)).value;
      xdotool("mousemove", "--window", app.windowId(), x, y);
      const hover = `() => document.querySelector('[data-overview]').matches(':hover')`;
      pointer = await app.session.waitFor(hover, 2000).catch(async () => {
        const under = (await app.session.evaluate(`() => { const e = document.elementFromPoint(${x}, ${y}); return e && (e.id || e.className || e.tagName); }`)).value;
        return `not over the overview at ${x}, ${y} (the page has ${under} there)`;
      });
      if (pointer === true) break;
    }
    assert.equal(pointer, true, String(pointer));
    for (let i = 0; i < 15; i++) xdotool("click", 5);
    const scrolled = await app.session
      .waitFor(`() => { const s = (${summary})(); return s.scrollTop > ${opened.scrollTop} + 300 && s.drawn.some((p) => p > 260) && s; }`, LONG)
      .catch(async (error) => {
        // Whether the wheel moved it and which thumbnails came tells a lost wheel from slow drawing.
        throw new Error(`${error.message}; the overview then: ${JSON.stringify((await app.session.evaluate(summary)).value)}`);
      });
    assert.ok(scrolled.drawn.some((page) => page > 260), JSON.stringify(scrolled.drawn));
    assert.deepEqual((await view(app)).shown, ["200", "201"]);
    // Its own scrollbar: the thumb follows, drags, and a press on the track moves a page.
    const bar = `() => { const v = document.querySelector('[data-overview]'); const t = document.querySelector('[data-overview-scrollbar] [data-scroll-thumb]').getBoundingClientRect();
      return { top: v.scrollTop, page: v.clientHeight, max: v.scrollHeight - v.clientHeight, x: t.x + t.width / 2, y: t.y + t.height / 2, thumbTop: t.y, thumbBottom: t.bottom }; }`;
    const before = await app.session.waitFor(`() => { const b = (${bar})(); return b.thumbBottom > b.thumbTop && b; }`, LONG);
    assert.ok(Math.abs((before.thumbTop + before.thumbBottom) / 2 - before.y) < 1 && before.top === scrolled.scrollTop);
    xdotool("mousemove", "--window", app.windowId(), Math.round(before.x), Math.round(before.y));
    xdotool("mousedown", 1);
    for (let i = 1; i <= 5; i++) {
      await sleep(50);
      xdotool("mousemove", "--window", app.windowId(), Math.round(before.x), Math.round(before.y - i * 20));
    }
    xdotool("mouseup", 1);
    // Until the whole drag has landed: the view moves on with each motion the page takes in.
    const dragged = await app.session.waitFor(`() => { const b = (${bar})(); return b.thumbTop < ${before.thumbTop} - 80 && b; }`, LONG);
    assert.ok(dragged.top < before.top - 200, JSON.stringify([before, dragged]));
    xdotool("mousemove", "--window", app.windowId(), Math.round(dragged.x), Math.round(dragged.thumbBottom + 30));
    xdotool("click", 1);
    const paged = await app.session.waitFor(`() => { const b = (${bar})(); return b.top > ${dragged.top} && b; }`, LONG);
    assert.ok(Math.abs(paged.top - Math.min(dragged.max, dragged.top + dragged.page - 40)) < 2, JSON.stringify([dragged, paged]));
    assert.deepEqual((await view(app)).shown, ["200", "201"]);
  });

  test("a click on a thumbnail jumps there and closes the overview; Escape closes it without moving", async () => {
    await app.click('[data-overview-page][data-page="280"]');
    let state = await showing(app, ["280", "281"]);
    assert.deepEqual([state.overviewOpen, state.lastPage], [false, 279]);
    await app.click("[data-overview-toggle]");
    await until(app, (v) => v.overviewOpen);
    app.key("Escape");
    state = await until(app, (v) => !v.overviewOpen);
    assert.deepEqual(state.shown, ["280", "281"]);
  });

  test("in fullscreen, with the keyboard alone: the overview's arrows and Enter, then Escape twice", async () => {
    app.key("F11");
    for (let i = 0; i < 50 && !fullscreen(app); i++) await sleep(100);
    assert.equal(fullscreen(app), true);
    app.key("g");
    await until(app, (v) => v.overviewOpen);
    app.key("Right", "Right");
    app.key("Return");
    let state = await showing(app, ["282", "283"]);
    assert.equal(state.overviewOpen, false);
    app.key("ctrl+g");
    await until(app, (v) => v.gotoFocused);
    app.key("ctrl+a");
    app.type("7");
    app.key("Return");
    state = await showing(app, ["6", "7"]);
    app.key("g");
    await until(app, (v) => v.overviewOpen);
    app.key("Escape");
    await until(app, (v) => !v.overviewOpen);
    assert.equal(fullscreen(app), true, "the first Escape only closes the overview");
    app.key("Escape");
    for (let i = 0; i < 50 && fullscreen(app); i++) await sleep(100);
    assert.equal(fullscreen(app), false);
  });
});
