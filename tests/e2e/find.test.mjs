// Find in the book in the real window with real keys: the count on a corpus
// book and on Korean text PDFs, stepping across pages, the boxes over the
// matched words (against where mutool's structured text puts them, on pages
// turned every way), keys typed in the field, and Escape.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { join } from "node:path";
import { after, before, describe, test } from "node:test";
import { assertOver, FIND_STATE, LONG, openApp, wordBoxes } from "./find-support.mjs";
import { CORPUS, tempDir } from "./harness.mjs";
import { makeKoreanTextPdf } from "./pdf-stream-mutations.mjs";

const FREE_CULTURE = join(CORPUS, "freeculture.pdf");

describe("finding in a corpus book", () => {
  let app;
  before(async () => {
    // Page 300 in view; "Zittrain" stands once on pages 314, 325 and 351 and twice on page 330.
    app = await openApp(FREE_CULTURE, 299);
  });
  after(async () => {
    await app?.stop();
  });

  test("Ctrl+F opens the bar with the field focused; Space, Backspace and letters typed there never turn a page", async () => {
    const before = await app.state();
    app.key("ctrl+f");
    await app.session.waitFor(`() => { const s = (${FIND_STATE})(); return s.open && s.focused; }`, LONG);
    app.type("a b");
    app.key("BackSpace", "BackSpace", "BackSpace", "space", "d");
    await app.session.waitFor(`() => (${FIND_STATE})().query === " d"`, LONG);
    const after = await app.state();
    assert.equal(after.spread, before.spread);
    app.key("ctrl+a", "BackSpace");
  });

  test("counts the matches, shows the first one after the page in view and steps across pages both ways", async () => {
    await app.query("zittrain");
    const first = await app.until("5개 중 1번째");
    const pagesOf = { 1: 314, 2: 325, 3: 330, 4: 330, 5: 351 };
    const shown = (state) => state.pages.map(Number);
    assert.ok(shown(first).includes(pagesOf[1]), `page ${pagesOf[1]} in view: ${first.pages}`);
    const expectations = [
      ["Return", 2],
      ["Return", 3],
      ["F3", 4],
      ["Return", 5],
      ["Return", 1],
      ["shift+Return", 5],
      ["shift+F3", 4],
    ];
    for (const [key, ordinal] of expectations) {
      app.key(key);
      const state = await app.until(`5개 중 ${ordinal}번째`);
      assert.ok(shown(state).includes(pagesOf[ordinal]), `${key} → ${ordinal}: page ${pagesOf[ordinal]} in view, not ${state.pages}`);
      const current = state.hits.filter((hit) => hit.current);
      assert.equal(current.length, 1);
      assert.equal(current[0].page, pagesOf[ordinal]);
    }
  });

  test("the current match's box lies over the word where mutool finds it", async () => {
    await app.query("visionaries");
    const state = await app.until("1개 중 1번째");
    const hit = state.hits.find((h) => h.current);
    assert.equal(hit.page, 352);
    const [expected] = wordBoxes(FREE_CULTURE, 352, "visionaries");
    assertOver(hit, expected, "visionaries on page 352");
  });

  test("Escape in the field closes the bar and takes the boxes away", async () => {
    app.key("Escape");
    await app.session.waitFor(`() => { const s = (${FIND_STATE})(); return !s.open && s.hits.length === 0; }`, LONG);
    // The field's keys went nowhere else: the reader still turns on its own keys.
    const before = await app.state();
    app.key("Left");
    await app.session.waitFor(`() => { const s = (${FIND_STATE})(); return s.spread === ${before.spread - 1} && s.settled; }`, LONG);
  });
});

describe("finding in Korean text PDFs", () => {
  const files = tempDir("leafwend-find-ko-");
  let korean;
  let turned;
  let app;
  before(async () => {
    korean = makeKoreanTextPdf(files.path, "korean.pdf", 12);
    // Pages 1–4 again, turned 0°, 90°, 180° and 270°.
    turned = join(files.path, "turned.pdf");
    execFileSync("qpdf", [korean, "--pages", korean, "1-4", "--", "--rotate=+90:2", "--rotate=+180:3", "--rotate=+270:4", turned]);
  });
  after(async () => {
    await app?.stop();
    files.remove();
  });

  test("a Hangul query ignores spaces by default and counts every page; its box lies over the word", async () => {
    app = await openApp(korean, 0);
    app.key("ctrl+f");
    await app.session.waitFor(`() => (${FIND_STATE})().focused`, LONG);
    // "동해물과 백두산" on every page, typed without its space.
    await app.query("동해물과백두산");
    const state = await app.until("12개 중 1번째");
    assert.equal(state.spaces, true);
    const hit = state.hits.find((h) => h.current);
    assert.equal(hit.page, 1);
    const [first, second] = [wordBoxes(korean, 1, "동해물과")[0], wordBoxes(korean, 1, "백두산")[0]];
    const union = {
      left: Math.min(first.left, second.left),
      top: Math.min(first.top, second.top),
      width: Math.max(first.left + first.width, second.left + second.width) - Math.min(first.left, second.left),
      height: Math.max(first.top + first.height, second.top + second.height) - Math.min(first.top, second.top),
    };
    assertOver(hit, union, "동해물과 백두산 on page 1");
    app.key("Return", "Return");
    const third = await app.until("12개 중 3번째");
    assert.equal(third.hits.find((h) => h.current).page, 3);
  });

  test("with the option off a query without the space finds nothing, with it the word", async () => {
    // Page 3 is in view: each new search starts there.
    await app.query("대한민국");
    await app.until("12개 중 3번째");
    await app.query("수도는서울");
    await app.until("12개 중 3번째");
    await app.session.evaluate("() => { document.querySelector('[data-find-spaces]').click(); return true; }");
    await app.until("찾지 못했어요", { hits: false });
    const state = await app.state();
    assert.equal(state.hits.length, 0);
    assert.equal(state.focused, true);
  });

  test("boxes lie over the word on pages turned 0°, 90°, 180° and 270°", async () => {
    await app.stop();
    app = await openApp(turned, 0);
    app.key("ctrl+f");
    await app.session.waitFor(`() => (${FIND_STATE})().focused`, LONG);
    await app.query("Leafwend");
    for (let page = 1; page <= 4; page++) {
      if (page > 1) app.key("Return");
      const state = await app.until(`4개 중 ${page}번째`);
      const hit = state.hits.find((h) => h.current);
      assert.equal(hit.page, page);
      assertOver(hit, wordBoxes(turned, page, "Leafwend")[0], `page ${page}, turned ${(page - 1) * 90}°`);
    }
    app.key("Escape");
    await app.session.waitFor(`() => { const s = (${FIND_STATE})(); return !s.open && s.hits.length === 0; }`, LONG);
  });
});
