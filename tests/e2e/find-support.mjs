// Find in the running program, for its tests: where mutool puts a word, what
// the page shows of find (bar, count, spread, boxes), the program opened on a
// book with real keys, and whether a box lies over a word.
import assert from "node:assert/strict";
import { execFileSync, spawnSync } from "node:child_process";
import { startApp, tempDir } from "./harness.mjs";
import { record, seedLibrary } from "./library-seed.mjs";

export const LONG = 60000;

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
export const FIND_STATE = `() => {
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

/** The program opened on `book` at `lastPage`; a given data folder is kept after stop(), its own is removed. */
export async function openApp(book, lastPage = 0, { dataHome } = {}) {
  const own = dataHome ? null : tempDir("leafwend-find-data-");
  const data = { path: dataHome ?? own.path, remove: () => own?.remove() };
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
export function assertOver(hit, expected, what) {
  const centre = (box) => [box.left + box.width / 2, box.top + box.height / 2];
  const [hx, hy] = centre(hit);
  const [ex, ey] = centre(expected);
  const near = Math.abs(hx - ex) < 0.02 && Math.abs(hy - ey) < 0.015;
  const long = Math.max(expected.width, expected.height);
  const sized = Math.abs(Math.max(hit.width, hit.height) - long) < 0.35 * long;
  assert.ok(near && sized, `${what}: box ${JSON.stringify(hit)} is not over ${JSON.stringify(expected)}`);
}
