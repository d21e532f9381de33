// Finding words on scanned pages in the real program: an image-only PDF made
// from the rendered pages of a Korean text PDF is recognised while it is open,
// a Korean and an English word are found with their boxes over the place the
// text PDF has them, the reader bar shows the progress, and at the next start
// the stored text is used without recognising anything again.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { readdirSync } from "node:fs";
import { join } from "node:path";
import { after, before, describe, test } from "node:test";
import { assertOver, FIND_STATE, LONG, openApp, wordBoxes } from "./find-support.mjs";
import { APP_ID, tempDir } from "./harness.mjs";
import { makeKoreanTextPdf } from "./pdf-stream-mutations.mjs";

const PAGES = 2;
const STATUS = `() => { const s = document.querySelector('[data-ocr-status]');
  return { hidden: s.hidden, text: s.textContent, pressed: s.getAttribute('aria-pressed') }; }`;
const COMMANDS = "() => window.leafwendTest.commandLog.records().map((r) => r.name)";

/**
 * Puts a query in the find field as typing would. Typing Hangul with xdotool now and then loses
 * characters; find's own test types with real keys, this one is about what is found.
 */
async function search(app, text) {
  const put = await app.session.evaluate(
    `(text) => { const input = document.querySelector('[data-find-input]'); input.value = text;
      input.dispatchEvent(new Event('input', { bubbles: true })); return true; }`,
    [text],
  );
  assert.ok(put.ok, put.error);
}

/** The Korean text PDF's pages drawn at 300 dpi in grey and put back together as pictures only. */
function scannedCopy(folder, source) {
  execFileSync("mutool", ["draw", "-q", "-r", "300", "-c", "gray", "-o", join(folder, "scan-%d.png"), source]);
  const pictures = Array.from({ length: PAGES }, (_, i) => join(folder, `scan-${i + 1}.png`));
  const out = join(folder, "스캔본.pdf");
  execFileSync("img2pdf", [...pictures, "-o", out]);
  return out;
}

describe("finding in a scanned book", () => {
  const files = tempDir("leafwend-ocr-find-");
  const data = tempDir("leafwend-ocr-find-data-");
  let korean;
  let scan;
  let app;
  before(() => {
    korean = makeKoreanTextPdf(files.path, "korean.pdf", PAGES);
    scan = scannedCopy(files.path, korean);
    const text = execFileSync("mutool", ["draw", "-q", "-F", "txt", "-o", "-", scan], { encoding: "utf8" });
    assert.equal(text.trim(), "", "the copy has no text layer");
  });
  after(async () => {
    await app?.stop();
    data.remove();
    files.remove();
  });

  const status = async () => (await app.session.evaluate(STATUS)).value;

  test("the book's pages are recognised while it is open, the bar shows how far, and find places a Korean and an English word", async () => {
    app = await openApp(scan, 0, { dataHome: data.path });
    await app.session.waitFor(`() => (${STATUS})().text === "글자 인식 ${PAGES}/${PAGES}쪽"`, LONG * 2);
    assert.equal((await status()).hidden, false);
    const sent = (await app.session.evaluate(COMMANDS)).value.filter((name) => name === "ocr_page");
    assert.equal(sent.length, PAGES, "each page recognised once");
    assert.equal(readdirSync(join(data.path, APP_ID, "texts")).length, 1);

    app.key("ctrl+f");
    await app.session.waitFor(`() => (${FIND_STATE})().focused`, LONG);
    for (const word of ["대한민국", "Leafwend"]) {
      await search(app, word);
      const state = await app.until(`${PAGES}개 중 1번째`);
      const hit = state.hits.find((h) => h.current);
      assert.equal(hit.page, 1);
      assertOver(hit, wordBoxes(korean, 1, word)[0], `${word} on the scanned page 1`);
    }
  });

  test("the next start finds the stored text and recognises nothing", async () => {
    await app.stop();
    app = await openApp(scan, 0, { dataHome: data.path });
    await app.session.waitFor(`() => (${STATUS})().text === "글자 인식 ${PAGES}/${PAGES}쪽"`, LONG);
    app.key("ctrl+f");
    await app.session.waitFor(`() => (${FIND_STATE})().focused`, LONG);
    await search(app, "서울");
    const state = await app.until(`${PAGES}개 중 1번째`);
    assertOver(state.hits.find((h) => h.current), wordBoxes(korean, 1, "서울")[0], "서울 on the scanned page 1");
    const names = (await app.session.evaluate(COMMANDS)).value;
    assert.ok(names.includes("ocr_load"), JSON.stringify(names));
    assert.ok(!names.includes("ocr_page"), JSON.stringify(names));
  });
});
