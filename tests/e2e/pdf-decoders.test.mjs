// The first JBIG2 and JPEG 2000 pages of a run load PDF.js's wasm decoders
// through the page thread. A document closed while that happens (a cover drawn
// and closed, a book leaving the document cache) must not leave the page, or
// any later page needing the decoder, waiting for ever.
import assert from "node:assert/strict";
import { join } from "node:path";
import { describe, test } from "node:test";
import { appForTests, CORPUS } from "./harness.mjs";

const LONG = 30000;
// Far above a decode of these one-page files: only a hang runs into it.
const BOUND = 15000;

describe("wasm decoders loaded while another document closes", () => {
  // A fresh program: neither decoder has been loaded yet.
  const app = appForTests({ scriptTimeout: 3 * BOUND + LONG, ready: "hook", readyTimeout: LONG });

  for (const [decoder, book] of [["JBIG2", "bitmap-mmr.pdf"], ["JPEG 2000", "bug_jpx.pdf"]]) {
    test(`${decoder}: the first page decodes, and so does the next`, async () => {
      // Page 1 of the book started and rotation.pdf closed right behind it, then page 1 again.
      const result = await app.probe("decoderRace", join(CORPUS, "rotation.pdf"), join(CORPUS, book), BOUND);
      assert.equal(result.ok, true, result.error);
      const { first, again } = result.value;
      assert.ok(Array.isArray(first) && first[1] === 200, `first page: ${JSON.stringify(first)}`);
      assert.ok(Array.isArray(again) && again[1] === 100, `next page: ${JSON.stringify(again)}`);
    });
  }
});
