// Long jumps with a full page cache, through the real slider and keys: both
// canvases must show the spread's own pages, read from their pixels. A book of
// 120 flat-colour pages tells each page by its colour.
import assert from "node:assert/strict";
import { writeFileSync } from "node:fs";
import { join } from "node:path";
import { after, before, describe, test } from "node:test";
import { makePdf } from "./fixtures-pdf.mjs";
import { appForTests, tempDir } from "./harness.mjs";
import { clickAt, mainWindowId, pressKeys } from "./x11.mjs";

const LONG = 30000;
const PAGES = 120;

/** Page i is filled with red 20 + 15 × (i mod 16) and green 20 + 15 × ⌊i / 16⌋. */
const colourOf = (page) => [20 + 15 * (page % 16), 20 + 15 * Math.floor(page / 16)];

/** The 0-based page a canvas shows, read from its centre colour (-1 empty). */
const pageOfColour = (colour) => (colour === null ? -1 : Math.round((colour[0] - 20) / 15) + 16 * Math.round((colour[1] - 20) / 15));

/** The page each canvas shows, beside what the reader says it shows (from the readerState probe). */
const shownBy = (state) => ({
  spread: state.spread,
  want: [state.pagesNow.left, state.pagesNow.right],
  busy: state.animating || state.pendingSteps > 0,
  pixels: state.centreColour.map(pageOfColour),
});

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
  const app = appForTests({ scriptTimeout: LONG, ready: "page", readyTimeout: LONG });
  const key = (name) => pressKeys(mainWindowId(), name);
  /** A real click on the slider at `fraction` of its track. */
  const slideTo = async (fraction) => {
    const slider = (await app.probe("box", "[data-page-slider]")).value;
    await clickAt(mainWindowId(), slider.x + 8 + (slider.width - 16) * fraction, slider.y + slider.height / 2, 0);
  };
  /** Waits until the reader rests and both canvases show its spread's pages; gives that state. */
  const settled = async () => {
    const rests = (state) => {
      const s = shownBy(state);
      return !s.busy && JSON.stringify(s.pixels) === JSON.stringify(s.want);
    };
    try {
      return shownBy(await app.waitForProbe("readerState", (state) => state && rests(state), { timeoutMs: 15000 }));
    } catch {
      const s = shownBy((await app.probe("readerState")).value);
      assert.fail(`the canvases show ${JSON.stringify(s.pixels)} on spread ${s.spread}, whose pages are ${JSON.stringify(s.want)}`);
    }
  };

  before(async () => {
    await app.session.evaluate("(p) => { window.leafwendTest.page().intake.intakePaths([p], true); return true; }", [path]);
    await settled();
  });
  after(() => files.remove());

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
