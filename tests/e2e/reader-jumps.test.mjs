// Long jumps with a full page cache, through the real slider and keys: both
// canvases must show the spread's own pages, read from their pixels. A book of
// 120 flat-colour pages tells each page by its colour.
import assert from "node:assert/strict";
import { spawnSync } from "node:child_process";
import { writeFileSync } from "node:fs";
import { join } from "node:path";
import { after, before, describe, test } from "node:test";
import { makePdf } from "./fixtures-pdf.mjs";
import { startApp, tempDir } from "./harness.mjs";

const LONG = 30000;
const PAGES = 120;
const xdotool = (...args) => spawnSync("xdotool", args.map(String), { encoding: "utf8" });

/** Page i is filled with red 20 + 15 × (i mod 16) and green 20 + 15 × ⌊i / 16⌋. */
const colourOf = (page) => [20 + 15 * (page % 16), 20 + 15 * Math.floor(page / 16)];

// The 0-based page each canvas shows, read from its centre pixel (-1 empty), beside what the reader says it shows.
const SHOWN = `() => {
  const reader = window.leafwendTest.page().reader;
  const read = (canvas) => {
    if (canvas.width === 0) return -1;
    const [r, g] = canvas.getContext('2d').getImageData(canvas.width >> 1, canvas.height >> 1, 1, 1).data;
    return Math.round((r - 20) / 15) + 16 * Math.round((g - 20) / 15);
  };
  const { spread, pagesNow, animating, pendingSteps } = reader.state;
  return { spread, want: [pagesNow.left, pagesNow.right], busy: animating || pendingSteps > 0,
    pixels: [...document.querySelectorAll('[data-page]')].map(read) };
}`;

describe("long jumps with a full page cache", () => {
  const files = tempDir("leafwend-jumps-");
  const path = join(files.path, "colours.pdf");
  writeFileSync(
    path,
    makePdf({
      pages: Array.from({ length: PAGES }, (_, i) => {
        const [r, g] = colourOf(i).map((level) => (level / 255).toFixed(6));
        return { width: 300, height: 400, content: `${r} ${g} 0 rg 0 0 300 400 re f` };
      }),
    }),
  );
  let app;
  const windowId = () => xdotool("search", "--onlyvisible", "--name", "^Leafwend").stdout.trim().split("\n")[0];
  const key = (name) => {
    xdotool("windowactivate", "--sync", windowId());
    xdotool("key", "--clearmodifiers", name);
  };
  const rect = async (selector) =>
    (await app.session.evaluate(`(s) => { const r = document.querySelector(s).getBoundingClientRect(); return { x: r.x, y: r.y, width: r.width, height: r.height }; }`, [selector])).value;
  /** A real click on the slider at `fraction` of its track. */
  const slideTo = async (fraction) => {
    const slider = await rect("[data-page-slider]");
    xdotool("windowactivate", "--sync", windowId());
    xdotool("mousemove", "--window", windowId(), Math.round(slider.x + 8 + (slider.width - 16) * fraction), Math.round(slider.y + slider.height / 2));
    xdotool("click", 1);
  };
  /** Waits until the reader rests and both canvases show its spread's pages; gives that state. */
  const settled = async () => {
    try {
      return await app.session.waitFor(`() => { const s = (${SHOWN})(); return !s.busy && JSON.stringify(s.pixels) === JSON.stringify(s.want) ? s : false; }`, 15000);
    } catch {
      const s = (await app.session.evaluate(SHOWN)).value;
      assert.fail(`the canvases show ${JSON.stringify(s.pixels)} on spread ${s.spread}, whose pages are ${JSON.stringify(s.want)}`);
    }
  };

  before(async () => {
    app = await startApp();
    await app.session.cmd("POST", "/timeouts", { script: LONG });
    await app.session.waitFor("() => !!window.leafwendTest && !!window.leafwendTest.page()", LONG);
    await app.session.evaluate("(p) => { window.leafwendTest.page().intake.intakePaths([p], true); return true; }", [path]);
    await settled();
  });
  after(async () => {
    await app?.stop();
    files.remove();
  });

  test("turns fill the cache, then far jumps back and forth each show both of their pages", async () => {
    // Ten turns and their prefetch hold more than the cache's sixteen pictures.
    for (let i = 0; i < 10; i++) {
      key("Next");
      await settled();
    }
    const seen = [];
    for (const move of [() => slideTo(0.9), () => key("Home"), () => slideTo(0.45), () => key("End"), () => slideTo(0.1), () => slideTo(0.75), () => key("Home")]) {
      await move();
      const state = await settled();
      seen.push(state.spread);
    }
    // Every jump went somewhere new: the far ones landed far apart.
    assert.ok(Math.max(...seen) - Math.min(...seen) > 40, JSON.stringify(seen));
  });
});
