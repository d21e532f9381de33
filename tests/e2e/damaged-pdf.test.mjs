// Damaged PDFs through the real program: the corpus's broken files and a good
// file cut short or with bytes flipped each open or fail with the reader's
// message, none hangs, and afterwards the library screen and a good book still
// work. The full mutated set runs in tests/bench/damaged-pdfs.mjs.
import assert from "node:assert/strict";
import { copyFileSync } from "node:fs";
import { join } from "node:path";
import { after, before, describe, test } from "node:test";
import { appForTests, CORPUS, tempDir } from "./harness.mjs";
import { backToLibrary, openBook, visitEverySpread } from "./open-outcome.mjs";
import { flipRuns, writeMutations } from "./pdf-mutations.mjs";
import { makeKoreanTextPdf, writeStreamMutations } from "./pdf-stream-mutations.mjs";

const LONG = 30000;
// Far above any open of these small files: only a hang runs into it.
const BOUND = 20000;
const SOURCE = "rotation.pdf";

describe("damaged PDFs in the real program", () => {
  const files = tempDir("leafwend-damaged-");
  const good = join(files.path, "good.pdf");
  copyFileSync(join(CORPUS, SOURCE), good);
  // Cut at 10 %, 50 %, 90 % and just before "%%EOF"; 1, 8 and 64 bytes flipped.
  const damaged = writeMutations(files.path, { sources: [SOURCE], cuts: [0, 4, 8, 9], flips: flipRuns(3) });
  const app = appForTests({ scriptTimeout: BOUND + LONG, ready: "page", readyTimeout: LONG });
  before(async () => {
    const first = await openBook(app, good, { bound: BOUND });
    assert.equal(first.outcome, "opened", JSON.stringify(first));
    assert.ok(await backToLibrary(app, LONG), "the library screen did not come back");
  });
  after(() => files.remove());

  for (const { name, path } of damaged) {
    test(`${name}: opens or fails with the reader's message, and the program stays usable`, async () => {
      const bad = await openBook(app, path, { bound: BOUND });
      assert.ok(["opened", "failed"].includes(bad.outcome), JSON.stringify(bad));

      const library = await backToLibrary(app, LONG);
      assert.ok(library, "the library screen never settled: a cover is still loading or the reader did not close");
      assert.equal(library.count, `${library.books}권`);

      const again = await openBook(app, good, { bound: BOUND, door: "library" });
      assert.deepEqual([again.outcome, again.drawn], ["opened", true], JSON.stringify(again));
      assert.ok(await backToLibrary(app, LONG), "the library screen did not come back after the good book");
    });
  }

  test("the password-protected book, its dialog cancelled, says so, from its card too", async () => {
    const locked = damaged.find(({ name }) => name === "issue6010_1.pdf");
    const result = await openBook(app, locked.path, { bound: BOUND, door: "library" });
    assert.deepEqual([result.outcome, result.message], ["failed", "암호가 있는 PDF예요"]);
    assert.ok(await backToLibrary(app, LONG));
  });
});

describe("damage inside the objects a page needs", () => {
  const files = tempDir("leafwend-stream-damage-");
  let damaged = [];
  let good;
  before(() => {
    const korean = makeKoreanTextPdf(files.path, "korean.pdf", 12);
    good = korean;
    damaged = writeStreamMutations(files.path, [korean], { perKind: 2 });
  });
  const app = appForTests({ scriptTimeout: BOUND + LONG, ready: "page", readyTimeout: LONG });
  after(() => files.remove());

  test("each damaged copy opens with every spread drawn or marked failed within 10 s, or fails with the reader's message", async () => {
    const outcomes = [];
    for (const { name, path } of damaged) {
      const opened = await openBook(app, path, { bound: BOUND });
      assert.ok(["opened", "failed"].includes(opened.outcome), `${name}: ${JSON.stringify(opened)}`);
      if (opened.outcome === "opened") {
        const visit = await visitEverySpread(app, 10000);
        assert.equal(visit.stuck, undefined, `${name}: ${JSON.stringify(visit)}`);
      }
      outcomes.push(opened.outcome);
      assert.ok(await backToLibrary(app, LONG), `${name}: the library screen did not come back`);
    }
    const again = await openBook(app, good, { bound: BOUND, door: "library" });
    assert.deepEqual([again.outcome, again.drawn], ["opened", true], JSON.stringify(again));
  });
});
