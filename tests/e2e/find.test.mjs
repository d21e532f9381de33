// Find in the book in the real window with real keys: the count on a corpus
// book and on Korean text PDFs, stepping across pages, the boxes over the
// matched words (against where mutool's structured text puts them, on pages
// turned every way), keys typed in the field, and Escape.
import assert from "node:assert/strict";
import { execFileSync, spawnSync } from "node:child_process";
import { join } from "node:path";
import { after, before, describe, test } from "node:test";
import { CORPUS, startApp, tempDir } from "./harness.mjs";
import { record, seedLibrary } from "./library-seed.mjs";
import { makeKoreanTextPdf } from "./pdf-stream-mutations.mjs";

const FREE_CULTURE = join(CORPUS, "freeculture.pdf");
const LONG = 60000;

const xdotool = (...args) => spawnSync("xdotool", args.map(String), { encoding: "utf8" });

/**
 * Where mutool's structured text puts each occurrence of `word` on a page (1-based),
 * as fractions of the page as drawn (its rotation applied), in reading order.
 */
export function wordBoxes(file, pageNumber, word) {
  const xml = execFileSync("mutool", ["draw", "-q", "-F", "stext", "-o", "-", file, String(pageNumber)], {
    encoding: "utf8",
    maxBuffer: 1 << 26,
  });
  const page = /<page [^>]*width="([\d.]+)" height="([\d.]+)"/.exec(xml);
  const [width, height] = [Number(page[1]), Number(page[2])];
  const boxes = [];
  const decode = (text) =>
    text
      .replace(/&#x([0-9a-f]+);/gi, (_, hex) => String.fromCodePoint(parseInt(hex, 16)))
      .replace(/&#(\d+);/g, (_, dec) => String.fromCodePoint(Number(dec)))
      .replace(/&lt;/g, "<")
      .replace(/&gt;/g, ">")
      .replace(/&quot;/g, '"')
      .replace(/&apos;/g, "'")
      .replace(/&amp;/g, "&");
  for (const line of xml.split("<line ").slice(1)) {
    const chars = [...line.matchAll(/<char quad="([^"]+)"[^>]*c="([^"]*)"/g)].map((m) => ({ quad: m[1].split(" ").map(Number), c: decode(m[2]) }));
    // Offsets in the line's text of each character, which may take two units.
    const starts = [];
    let text = "";
    for (const ch of chars) {
      starts.push(text.length);
      text += ch.c;
    }
    for (let at = text.indexOf(word); at >= 0; at = text.indexOf(word, at + word.length)) {
      const first = starts.indexOf(at);
      const last = starts.findLastIndex((start) => start < at + word.length);
      const quads = chars.slice(first, last + 1).map((ch) => ch.quad);
      const xs = quads.flatMap((q) => [q[0], q[2], q[4], q[6]]);
      const ys = quads.flatMap((q) => [q[1], q[3], q[5], q[7]]);
      const left = Math.min(...xs);
      const top = Math.min(...ys);
      boxes.push({
        left: left / width,
        top: top / height,
        width: (Math.max(...xs) - left) / width,
        height: (Math.max(...ys) - top) / height,
      });
    }
  }
  return boxes;
}

// What the page shows of find: the bar, the count, the spread, and each box
// shown as a fraction of the picture of the page it lies on.
const FIND_STATE = `() => {
  const page = window.leafwendTest.page();
  if (!page) return null;
  const q = (s) => document.querySelector(s);
  const hits = [...document.querySelectorAll('[data-find-layer]:not([hidden]) [data-find-hit]')].map((hit) => {
    const layer = hit.closest('[data-find-layer]');
    const canvas = q('[data-page="' + layer.dataset.findLayer + '"]');
    const outer = layer.getBoundingClientRect();
    const r = hit.getBoundingClientRect();
    return {
      page: Number(canvas.dataset.pageNumber),
      current: hit.getAttribute('aria-current') === 'true',
      left: (r.left - outer.left) / outer.width,
      top: (r.top - outer.top) / outer.height,
      width: r.width / outer.width,
      height: r.height / outer.height,
    };
  });
  const st = page.reader.state;
  return {
    open: !q('[data-find]').hidden,
    count: q('[data-find-count]').textContent,
    focused: document.activeElement === q('[data-find-input]'),
    query: q('[data-find-input]').value,
    spaces: q('[data-find-spaces]').checked,
    spread: st.spread,
    settled: !st.animating && st.pendingSteps === 0,
    pages: [q('[data-page="left"]').dataset.pageNumber ?? null, q('[data-page="right"]').dataset.pageNumber ?? null],
    hits,
  };
}`;

async function openApp(book, lastPage = 0) {
  const data = tempDir("leafwend-find-data-");
  seedLibrary(data.path, [record(book, { lastPage })]);
  const app = await startApp({ args: [book], dataHome: data.path });
  await app.session.waitFor(
    `() => { const p = window.leafwendTest && window.leafwendTest.page(); return !!p && p.reader.currentPath !== null
      && document.querySelector('[data-page="left"]').width + document.querySelector('[data-page="right"]').width > 0; }`,
    LONG,
  );
  const windowId = () => xdotool("search", "--onlyvisible", "--name", "^Leafwend").stdout.trim().split("\n")[0];
  return {
    ...app,
    key(...names) {
      xdotool("windowactivate", "--sync", windowId());
      xdotool("key", "--clearmodifiers", ...names);
    },
    type(text) {
      xdotool("windowactivate", "--sync", windowId());
      // xdotool types a character outside the keyboard's map by mapping a spare key to it for
      // the moment; typed quickly, such a character is sometimes lost. One at a time, slowly.
      for (const ch of text) xdotool("type", "--clearmodifiers", "--delay", /[ -~]/.test(ch) ? 40 : 150, ch);
    },
    /** Types a whole query into the emptied field, again if xdotool lost a character of it. */
    async query(text) {
      for (let attempt = 0; ; attempt++) {
        this.key("ctrl+a", "BackSpace");
        this.type(text);
        try {
          await app.session.waitFor(`() => document.querySelector('[data-find-input]').value === ${JSON.stringify(text)}`, 5000);
          return;
        } catch (error) {
          if (attempt === 2) throw error;
        }
      }
    },
    async state() {
      const result = await app.session.evaluate(FIND_STATE);
      assert.ok(result.ok, result.error);
      return result.value;
    },
    /** Waits until the count reads `count`, the view has settled and the current match's box is up. */
    async until(count, { hits = true } = {}) {
      try {
        await app.session.waitFor(
          `() => { const s = (${FIND_STATE})(); return s && s.count === ${JSON.stringify(count)} && s.settled
            ${hits ? "&& s.hits.some((h) => h.current)" : ""}; }`,
          LONG,
        );
      } catch {
        assert.fail(`waiting for "${count}": ${JSON.stringify(await this.state())}`);
      }
      return this.state();
    },
    async stop() {
      await app.stop();
      data.remove();
    },
  };
}

/** The current match's box: within a few hundredths of the page of mutool's, centre and size. */
function assertOver(hit, expected, what) {
  const centre = (box) => [box.left + box.width / 2, box.top + box.height / 2];
  const [hx, hy] = centre(hit);
  const [ex, ey] = centre(expected);
  const near = Math.abs(hx - ex) < 0.02 && Math.abs(hy - ey) < 0.015;
  const long = Math.max(expected.width, expected.height);
  const sized = Math.abs(Math.max(hit.width, hit.height) - long) < 0.35 * long;
  assert.ok(near && sized, `${what}: box ${JSON.stringify(hit)} is not over ${JSON.stringify(expected)}`);
}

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
