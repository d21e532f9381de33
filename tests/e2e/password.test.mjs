// Protected books in the real program, typed into with real keys: the dialog
// over the reader, a wrong password and then the right one, cancel, both
// encryptions qpdf writes, the card before and after, and no trace of the
// password in any file the program keeps.
import assert from "node:assert/strict";
import { execFileSync, spawnSync } from "node:child_process";
import { readdirSync, readFileSync, statSync } from "node:fs";
import { join } from "node:path";
import { after, before, describe, test } from "node:test";
import { makePdf } from "./fixtures-pdf.mjs";
import { startApp, tempDir } from "./harness.mjs";
import { writeFileSync } from "node:fs";

const LONG = 30000;
const PASSWORD = "open sesame 42";

const xdotool = (...args) => spawnSync("xdotool", args.map(String), { encoding: "utf8" });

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
  let app;

  const windowId = () => xdotool("search", "--onlyvisible", "--name", "^Leafwend").stdout.trim().split("\n")[0];
  const type = (text) => {
    xdotool("windowactivate", "--sync", windowId());
    xdotool("type", "--delay", "20", text);
  };
  const key = (...names) => {
    xdotool("windowactivate", "--sync", windowId());
    xdotool("key", "--clearmodifiers", ...names);
  };
  const evaluate = async (script, args = []) => {
    const result = await app.session.evaluate(script, args);
    assert.ok(result.ok, result.error);
    return result.value;
  };
  const dialog = () =>
    evaluate(`() => {
      const q = (s) => document.querySelector(s);
      return { open: q('[data-password]').open, title: q('[data-password-title]').textContent,
        wrong: !q('[data-password-error]').hidden, field: q('[data-password-input]').value,
        focused: document.activeElement === q('[data-password-input]') };
    }`);
  const reader = () =>
    evaluate(`() => {
      const q = (s) => document.querySelector(s);
      const message = q('[data-reader-message]');
      return { path: window.leafwendTest.page().reader.currentPath, label: q('[data-page-label]').textContent,
        message: message.hidden ? null : message.textContent,
        pages: [...document.querySelectorAll('[data-page]')].map((c) => c.dataset.pageNumber ?? null) };
    }`);
  const openAtOnce = (path) => evaluate("(p) => { window.leafwendTest.page().intake.intakePaths([p], true); return true; }", [path]);
  const backToLibrary = async () => {
    await evaluate("() => { document.querySelector('[data-back]').click(); return true; }");
    await app.session.waitFor("() => !document.querySelector('[data-view=\"library\"]').hidden", LONG);
  };
  const untilDialog = () => app.session.waitFor("() => document.querySelector('[data-password]').open", LONG);

  before(async () => {
    app = await startApp();
    await app.session.cmd("POST", "/timeouts", { script: LONG });
    await app.session.waitFor("() => !!window.leafwendTest && !!window.leafwendTest.page()", LONG);
  });
  after(async () => {
    await app?.stop();
    files.remove();
  });

  for (const [kind, path] of [["AES-256", aes], ["RC4-40", rc4]]) {
    test(`${kind}: a wrong password is asked again, the right one opens the book`, async () => {
      await openAtOnce(path);
      await untilDialog();
      const asked = await dialog();
      assert.deepEqual([asked.title, asked.wrong, asked.focused], [path.split("/").pop().replace(/\.pdf$/, ""), false, true]);

      type("not it");
      key("Return");
      await app.session.waitFor("() => !document.querySelector('[data-password-error]').hidden", LONG);
      assert.deepEqual(await dialog(), { ...asked, wrong: true, field: "" });

      type(PASSWORD);
      key("Return");
      await app.session.waitFor("() => document.querySelector('[data-page=\"right\"]').dataset.pageNumber === '1'", LONG);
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
    await app.session.waitFor("() => !document.querySelector('[data-reader-message]').hidden && !document.querySelector('[data-password]').open", LONG);
    assert.deepEqual(await reader(), { path: null, label: "", message: "암호가 있는 PDF예요", pages: [null, null] });

    await backToLibrary();
    const card = await app.session.waitFor(
      `(p) => { const card = [...document.querySelectorAll('.book-card')].find((c) => c.textContent.includes('취소할 책'));
        const cover = card && card.querySelector('.cover');
        return cover && cover.dataset.state !== 'loading' ? { state: cover.dataset.state, meta: card.querySelector('.book-meta').textContent } : false; }`,
      LONG,
    );
    assert.deepEqual(card, { state: "locked", meta: "암호가 있는 PDF" });
  });

  test("the book opened with its password gets its cover and page count", async () => {
    const card = await app.session.waitFor(
      `() => { const card = [...document.querySelectorAll('.book-card')].find((c) => c.textContent.includes('자물쇠 AES'));
        const cover = card && card.querySelector('.cover');
        return cover && cover.dataset.state === 'ready' ? card.querySelector('.book-meta').textContent : false; }`,
      LONG,
    );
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
