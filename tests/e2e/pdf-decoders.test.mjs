// The first JBIG2 and JPEG 2000 pages of a run load PDF.js's wasm decoders
// through the page thread. A document closed while that happens (a cover drawn
// and closed, a book leaving the document cache) must not leave the page, or
// any later page needing the decoder, waiting for ever.
import assert from "node:assert/strict";
import { join } from "node:path";
import { after, before, describe, test } from "node:test";
import { CORPUS, startApp } from "./harness.mjs";

const LONG = 30000;
// Far above a decode of these one-page files: only a hang runs into it.
const BOUND = 15000;

/** Opens `other`, then `book`; starts page 1 of `book` and closes `other` right after; then page 1 again. */
const RACE = `async (other, book, bound) => {
  const { pdf } = window.leafwendTest;
  const within = (work) => Promise.race([
    work.then((canvas) => { const size = [canvas.width, canvas.height]; canvas.width = 0; return size; }, (error) => 'failed: ' + error),
    new Promise((resolve) => setTimeout(() => resolve('hung'), bound)),
  ]);
  const first = await pdf.openDocument(other);
  const doc = await pdf.openDocument(book);
  // Page 1 is at hand, so the render's request goes out at once; the close goes right behind it.
  await doc.pdf.getPage(1);
  const drawn = within(pdf.renderPage(doc, 0, 200));
  await new Promise((resolve) => setTimeout(resolve, 0));
  const closed = pdf.closeDocument(first);
  const result = { first: await drawn, again: await within(pdf.renderPage(doc, 0, 100)) };
  await closed;
  await pdf.closeDocument(doc);
  return result;
}`;

describe("wasm decoders loaded while another document closes", () => {
  let app;
  before(async () => {
    // A fresh program: neither decoder has been loaded yet.
    app = await startApp();
    await app.session.cmd("POST", "/timeouts", { script: 3 * BOUND + LONG });
    await app.session.waitFor("() => !!window.leafwendTest", LONG);
  });
  after(async () => {
    await app?.stop();
  });

  for (const [decoder, book] of [["JBIG2", "bitmap-mmr.pdf"], ["JPEG 2000", "bug_jpx.pdf"]]) {
    test(`${decoder}: the first page decodes, and so does the next`, async () => {
      const result = await app.session.evaluate(RACE, [join(CORPUS, "rotation.pdf"), join(CORPUS, book), BOUND]);
      assert.equal(result.ok, true, result.error);
      const { first, again } = result.value;
      assert.ok(Array.isArray(first) && first[1] === 200, `first page: ${JSON.stringify(first)}`);
      assert.ok(Array.isArray(again) && again[1] === 100, `next page: ${JSON.stringify(again)}`);
    });
  }
});
