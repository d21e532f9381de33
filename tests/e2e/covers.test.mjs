// The library screen with real books: covers drawn once and read back at the
// next start, a moved file, removal with undo, and the way into the reader and
// back. Screenshots go to $LEAFWEND_SHOTS when it is set.
import assert from "node:assert/strict";
import { copyFileSync, mkdirSync, readdirSync, renameSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { after, before, describe, test } from "node:test";
import { CORPUS, startApp, tempDir } from "./harness.mjs";
import { coverFolder, record, seedLibrary, storedLibrary } from "./library-seed.mjs";
import { sleep } from "./webdriver.mjs";
import { clickAt, mainWindowId, xdotool } from "./x11.mjs";

const LONG = 120000;

/** Every corpus book; the password-protected one is locked until the reader opens it with its password. */
const CORPUS_BOOKS = readdirSync(CORPUS).filter((name) => name.endsWith(".pdf")).sort();
const LOCKED = new Set(["issue6010_1.pdf"]);

const storedBooks = (dataHome) => storedLibrary(dataHome).books;

async function openLibrary(dataHome) {
  const app = await startApp({ dataHome, ready: "page", readyTimeout: LONG });
  await app.session.waitFor("() => !document.querySelector('[data-view=library]').hidden", LONG);
  return app;
}

/** Cover states of the grid's cards by title, once none is loading. */
async function settledCovers(app) {
  const settled = (cards) => cards.length > 0 && cards.every((card) => card.cover !== "loading");
  const cards = await app.waitForProbe("cards", settled, { timeoutMs: LONG });
  return Object.fromEntries(cards.map((card) => [card.title, card.cover]));
}

const commandsSent = async (app) =>
  (await app.session.evaluate("() => window.leafwendTest.commandLog.records().map((r) => ({ name: r.name, path: r.args?.path }))")).value;

async function shot(app, name) {
  if (!process.env.LEAFWEND_SHOTS) return;
  // Let the pictures decode before the frame is taken.
  await app.session.evaluate("() => Promise.all([...document.images].map((img) => img.decode().catch(() => {})))");
  await sleep(300);
  const png = await app.session.screenshot();
  writeFileSync(join(process.env.LEAFWEND_SHOTS, `${name}.png`), Buffer.from(png, "base64"));
}

async function resizeWindow(app, width, height) {
  if ((await app.invoke("window:is_maximized")).value) await app.invoke("window:toggle_maximize");
  xdotool("windowsize", mainWindowId(), width, height);
  await app.session.waitFor(`() => window.innerWidth === ${width}`);
}

async function clickCard(app, title, selector) {
  const done = await app.probe("clickCard", title, selector);
  assert.equal(done.value, true);
}

/** A real pointer click on the centre of a part of the card; the web view fills the window. */
async function pointerClick(app, title, selector) {
  const { x, y, width, height } = (await app.probe("cardBox", title, selector)).value;
  await clickAt(mainWindowId(), x + width / 2, y + height / 2, 300);
}

describe("covers of the corpus", () => {
  const data = tempDir("leafwend-covers-");
  const books = CORPUS_BOOKS.map((name, i) => record(join(CORPUS, name), { addedAt: 1000 + i }));
  before(() => seedLibrary(data.path, books));
  after(() => data.remove());

  test("every cover is drawn once, stored, and filled in page facts", async () => {
    const app = await openLibrary(data.path);
    try {
      const states = await settledCovers(app);
      for (const book of books) {
        const name = book.path.split("/").pop();
        assert.equal(states[book.title], LOCKED.has(name) ? "locked" : "ready", name);
      }
      const drawn = books.length - LOCKED.size;
      const covers = readdirSync(coverFolder(data.path));
      assert.equal(covers.length, drawn);
      assert.ok(covers.every((file) => /^[0-9a-f]{16}\.jpg$/.test(file)));
      // A picture is 420 pixels high.
      const size = await app.session.evaluate(
        "() => Promise.all([...document.querySelectorAll('.book-card img')].map((img) => img.decode().then(() => img.naturalHeight)))",
      );
      assert.ok(size.value.length === drawn && size.value.every((height) => height === 420), JSON.stringify(size.value));

      await resizeWindow(app, 1440, 900);
      await shot(app, "library-1440");
      await resizeWindow(app, 900, 900);
      await shot(app, "library-900");

      await app.session.evaluate("() => window.leafwendTest.page().store.flush()");
      const stored = storedBooks(data.path);
      const free = stored.find((book) => book.path.endsWith("/freeculture.pdf"));
      assert.equal(free.pageCount, 352);
      assert.ok(Math.abs(free.pageAspect - 489.6 / 734.4) < 1e-6);
    } finally {
      await app.stop();
    }
  });

  test("a second start shows every cover without reading any PDF", async () => {
    const app = await openLibrary(data.path);
    try {
      const states = await settledCovers(app);
      assert.equal(Object.values(states).filter((state) => state === "ready").length, books.length - LOCKED.size);
      const sent = await commandsSent(app);
      // Only a cover that could not be drawn is tried again at a new start.
      const reads = new Set(sent.filter((command) => command.name === "read_range").map((command) => command.path.split("/").pop()));
      assert.deepEqual([...reads], [...LOCKED]);
      assert.equal(sent.filter((command) => command.name === "cover_save").length, 0);
      assert.equal(sent.filter((command) => command.name === "cover_load").length, books.length);
    } finally {
      await app.stop();
    }
  });
});

describe("the shelf", () => {
  let data;
  let app;
  let shelfDir;
  const titles = ["first", "second", "third"];

  before(async () => {
    data = tempDir("leafwend-shelf-");
    shelfDir = join(data.path, "books");
    mkdirSync(shelfDir);
    const books = titles.map((title, i) => {
      copyFileSync(join(CORPUS, "alphatrans.pdf"), join(shelfDir, `${title}.pdf`));
      return record(join(shelfDir, `${title}.pdf`), { addedAt: 3000 - i });
    });
    seedLibrary(data.path, books);
    app = await openLibrary(data.path);
    await settledCovers(app);
  });
  after(async () => {
    await app?.stop();
    data?.remove();
  });

  const gridTitles = async () => (await app.probe("cards")).value.map((card) => card.title);
  const toast = async () => (await app.probe("toastText")).value;

  test("removing a book and undoing it restores the stored order; the remove button never opens the book", async () => {
    // The button shows only under the pointer: a real pointer finds it.
    await pointerClick(app, "second", ".book-remove");
    await app.session.waitFor("() => document.querySelectorAll('.book-card').length === 2");
    assert.deepEqual(await gridTitles(), ["first", "third"]);
    assert.equal(await toast(), "서재에서 뺐어요 — second");
    assert.equal((await app.session.evaluate("() => document.querySelector('[data-view=reader]').hidden")).value, true);
    await app.session.evaluate("() => window.leafwendTest.page().store.flush()");
    assert.deepEqual(storedBooks(data.path).map((book) => book.title), ["first", "third"]);

    await app.probe("click", "[data-toast-action]");
    await app.session.evaluate("() => window.leafwendTest.page().store.flush()");
    assert.deepEqual(storedBooks(data.path).map((book) => book.title), titles);
    assert.deepEqual(await gridTitles(), titles);
  });

  test("a moved file reads as missing and opening it shows the toast", async () => {
    renameSync(join(shelfDir, "third.pdf"), join(shelfDir, "moved.pdf"));
    await clickCard(app, "third", ".book-open");
    await app.session.waitFor("() => document.querySelector('[data-toast-text]').textContent.startsWith('파일을')");
    assert.equal(await toast(), "파일을 찾을 수 없어요. 옮겼다면 서재에 다시 넣어 주세요.");
    const third = (cards) => cards.find((card) => card.title === "third");
    const shown = await app.waitForProbe("cards", (cards) => third(cards).cover === "missing" && third(cards).meta);
    const label = third(shown).meta;
    assert.equal(label, "파일을 찾을 수 없어요");
    assert.equal((await app.session.evaluate("() => document.querySelector('[data-view=reader]').hidden")).value, true);
  });

  test("a card opens the reader, and the back button returns with that book first", async () => {
    await clickCard(app, "second", ".book-open");
    await app.session.waitFor("() => !document.querySelector('[data-view=reader]').hidden && document.querySelector('[data-view=library]').hidden", LONG);
    // The book counts as opened once the reader has it.
    await app.session.waitFor(`() => window.leafwendTest.page().store.find(${JSON.stringify(join(shelfDir, "second.pdf"))}).lastOpenedAt !== null`, LONG);
    await app.probe("click", "[data-back]");
    await app.session.waitFor("() => !document.querySelector('[data-view=library]').hidden", LONG);
    assert.equal((await gridTitles())[0], "second");
    assert.equal((await app.session.evaluate("() => document.querySelector('.continue-title').textContent")).value, "second");
    const state = (await app.session.evaluate("() => document.querySelector('.book-card .cover').dataset.state")).value;
    assert.equal(state, "ready");
  });
});

describe("a long shelf", () => {
  let data;
  let app;
  const COUNT = 300;

  before(async () => {
    data = tempDir("leafwend-long-shelf-");
    // Files that are not there: dimmed cards, and no cover work to wait for.
    seedLibrary(data.path, Array.from({ length: COUNT }, (_, i) => record(join(data.path, `gone-${String(i + 1).padStart(3, "0")}.pdf`), { addedAt: COUNT - i })));
    app = await openLibrary(data.path);
    await app.session.waitFor("() => document.querySelectorAll('.book-card').length > 0", LONG);
  });
  after(async () => {
    await app?.stop();
    data?.remove();
  });

  const shelf = async () =>
    (await app.session.evaluate(`() => { const m = document.querySelector('[data-library-main]');
      return { top: m.scrollTop, page: m.clientHeight, max: m.scrollHeight - m.clientHeight }; }`)).value;
  const key = (name) => xdotool("windowactivate", "--sync", mainWindowId(), "key", "--clearmodifiers", name);

  test("the wheel and the keys scroll it, and its end shows the last book", async () => {
    const start = await shelf();
    assert.ok(start.max > start.page, JSON.stringify(start));
    const { x, y, width, height } = (await app.session.evaluate("() => document.querySelector('[data-book-grid]').getBoundingClientRect().toJSON()")).value;
    xdotool("windowactivate", "--sync", mainWindowId());
    xdotool("mousemove", "--window", mainWindowId(), Math.round(x + width / 2), Math.round(Math.min(y + height / 2, 400)));
    for (let i = 0; i < 5; i++) xdotool("click", 5);
    const wheeled = await app.session.waitFor(`() => { const m = document.querySelector('[data-library-main]'); return m.scrollTop > 100 && m.scrollTop; }`, LONG);
    key("Next");
    await app.session.waitFor(`() => document.querySelector('[data-library-main]').scrollTop > ${wheeled}`, LONG);
    assert.equal((await shelf()).top, Math.min(start.max, wheeled + start.page - 40));
    key("End");
    await app.session.waitFor(`() => { const m = document.querySelector('[data-library-main]'); return m.scrollTop === m.scrollHeight - m.clientHeight; }`, LONG);
    assert.equal((await app.session.waitFor(`() => [...document.querySelectorAll('.book-card')].some((c) => c.textContent.includes('gone-${COUNT}'))`, LONG)), true);
    key("Home");
    await app.session.waitFor("() => document.querySelector('[data-library-main]').scrollTop === 0", LONG);
  });
});
