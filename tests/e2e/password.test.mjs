// Protected books in the real program, typed into with real keys: the dialog
// over the reader, a wrong password and then the right one, cancel, both
// encryptions qpdf writes, the card before and after, and no trace of the
// password in any file the program keeps.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { readdirSync, readFileSync, statSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { after, describe, test } from "node:test";
import { makePdf } from "./fixtures-pdf.mjs";
import { appForTests, pollUntil, tempDir } from "./harness.mjs";
import { mainWindowId, pressKeys, typeText } from "./x11.mjs";

const LONG = 30000;
const PASSWORD = "open sesame 42";

/** Every file under a folder, recursively. */
function filesUnder(folder) {
  return readdirSync(folder).flatMap((name) => {
    const path = join(folder, name);
    return statSync(path).isDirectory() ? filesUnder(path) : [path];
  });
}

describe("protected books", () => {
  const files = tempDir("leafwend-locked-");
  const plain = join(files.path, "plain.pdf");
  writeFileSync(plain, makePdf({ pages: [{ width: 300, height: 400 }, { width: 300, height: 400 }, { width: 300, height: 400 }] }));
  const lock = (name, ...how) => {
    const out = join(files.path, name);
    execFileSync("qpdf", [...how, "--", plain, out]);
    return out;
  };
  const aes = lock("자물쇠 AES.pdf", "--encrypt", PASSWORD, "owner-pass", "256");
  const rc4 = lock("자물쇠 RC4.pdf", "--allow-weak-crypto", "--encrypt", PASSWORD, "owner-pass", "40");
  const app = appForTests({ scriptTimeout: LONG, ready: "page", readyTimeout: LONG });
  after(() => files.remove());

  const type = (text) => typeText(mainWindowId(), text);
  const key = (...names) => pressKeys(mainWindowId(), ...names);
  const evaluate = async (script, args = []) => {
    const result = await app.session.evaluate(script, args);
    assert.ok(result.ok, result.error);
    return result.value;
  };
  /** A probe's answer, which must come. */
  const probed = async (name, ...args) => {
    const result = await app.probe(name, ...args);
    assert.ok(result.ok, result.error);
    return result.value;
  };
  const until = (name, accept) => app.waitForProbe(name, accept, { timeoutMs: LONG });
  const dialog = () => probed("passwordDialog");
  const reader = async () => {
    const { path, label, message, pageNumbers } = await probed("readerState");
    return { path, label, message, pages: pageNumbers };
  };
  const openAtOnce = (path) => evaluate("(p) => { window.leafwendTest.page().intake.intakePaths([p], true); return true; }", [path]);
  const backToLibrary = async () => {
    await probed("click", "[data-back]");
    await until("screen", (seen) => seen.library);
  };
  const untilDialog = () => until("passwordDialog", (shown) => shown.open);
  /** The card titled `title` once `accept` holds for it. */
  const untilCard = async (title, accept) => {
    const cards = await until("cards", (all) => all.some((card) => card.title === title && accept(card)));
    return cards.find((card) => card.title === title);
  };

  for (const [kind, path] of [["AES-256", aes], ["RC4-40", rc4]]) {
    test(`${kind}: a wrong password is asked again, the right one opens the book`, async () => {
      await openAtOnce(path);
      await untilDialog();
      const asked = await dialog();
      assert.deepEqual([asked.title, asked.wrong, asked.focused], [path.split("/").pop().replace(/\.pdf$/, ""), false, true]);

      type("not it");
      key("Return");
      await until("passwordDialog", (shown) => shown.wrong);
      assert.deepEqual(await dialog(), { ...asked, wrong: true, field: "" });

      type(PASSWORD);
      key("Return");
      await until("readerState", (state) => state.pageNumbers[1] === "1");
      const opened = await reader();
      assert.deepEqual([opened.path, opened.label, opened.message, (await dialog()).open], [path, "1 / 3쪽", null, false]);
      await backToLibrary();
    });
  }

  test("cancel leaves the reader's message and an empty label; the card keeps its placeholder and says why", async () => {
    const locked = lock("취소할 책.pdf", "--encrypt", PASSWORD, "owner-pass", "256");
    await openAtOnce(locked);
    await untilDialog();
    type("half");
    key("Escape");
    const cancelled = async () => [(await reader()).message, (await dialog()).open];
    await pollUntil(cancelled, ([message, open]) => message !== null && !open, LONG);
    assert.deepEqual(await reader(), { path: null, label: "", message: "암호가 있는 PDF예요", pages: [null, null] });

    await backToLibrary();
    const settled = await untilCard("취소할 책", (shown) => shown.cover !== "loading");
    const card = { state: settled.cover, meta: settled.meta };
    assert.deepEqual(card, { state: "locked", meta: "암호가 있는 PDF" });
  });

  test("the book opened with its password gets its cover and page count", async () => {
    const card = (await untilCard("자물쇠 AES", (shown) => shown.cover === "ready")).meta;
    assert.match(card, /\/ 3쪽/);
  });

  test("the password is in no file of the data folder", async () => {
    await app.session.evaluate("() => window.leafwendTest.page().store.flush?.()");
    const needles = [Buffer.from(PASSWORD, "utf8"), Buffer.from(PASSWORD, "utf16le")];
    const holding = filesUnder(app.dataHome).filter((file) => {
      const bytes = readFileSync(file);
      return needles.some((needle) => bytes.includes(needle));
    });
    assert.deepEqual(holding, []);
    assert.ok(filesUnder(app.dataHome).length > 0, "the data folder should hold the library and covers");
  });
});
