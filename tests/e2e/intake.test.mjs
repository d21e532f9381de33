// Books coming in through the real window with real X input: drags from
// another window, Ctrl+O and the add-folder button with the native dialogs.
import assert from "node:assert/strict";
import { mkdirSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { after, describe, test } from "node:test";
import { dropOnWindow } from "./drag.mjs";
import { makePdf } from "./fixtures-pdf.mjs";
import { appForTests, tempDir } from "./harness.mjs";
import { typeIntoDialog, windowCount } from "./native-dialog.mjs";
import { sleep } from "./webdriver.mjs";
import { clickAt, mainWindowId, pressKeys } from "./x11.mjs";

const LONG = 30000;
const NOTHING_FOUND = "PDF를 찾지 못했어요";
const MISSING = "파일을 찾을 수 없어요. 옮겼다면 서재에 다시 넣어 주세요.";

const book = () => makePdf({ pages: [{ width: 400, height: 600, content: "0.5 g 0 0 400 600 re f" }] });

describe("bringing books in through the real window", () => {
  const files = tempDir("leafwend-intake-");
  // ASCII names: xdotool types other characters through a keymap change that can drop them.
  const pdf = (name) => {
    const path = join(files.path, name);
    mkdirSync(join(path, ".."), { recursive: true });
    writeFileSync(path, book());
    return path;
  };
  const one = pdf("one.pdf");
  const two = pdf("two.pdf");
  const three = pdf("three.pdf");
  const typed = pdf("typed.pdf");
  const notes = join(files.path, "notes.txt");
  writeFileSync(notes, "not a book");
  const lone = pdf("lone/only.pdf");
  const namedLikePdf = join(files.path, "scans.pdf");
  pdf("scans.pdf/inner.pdf");
  const tree = join(files.path, "tree");
  const inTree = [pdf("tree/a.pdf"), pdf("tree/x/B.PDF"), pdf("tree/1/2/3/4/level4.pdf")].sort();
  pdf("tree/1/2/3/4/5/level5.pdf");
  pdf("tree/.hidden/h.pdf");
  pdf("tree/x/.cache/c.pdf");
  writeFileSync(join(tree, "readme.txt"), "");

  const app = appForTests({ ready: "page", readyTimeout: LONG });
  after(() => files.remove());

  /** What the user sees, as the page knows it (the screen probe). */
  const seen = async () => {
    const result = await app.probe("screen");
    assert.ok(result.ok, result.error);
    return result.value;
  };
  async function waitSeen(condition, timeout = LONG) {
    try {
      return await app.waitForProbe("screen", (s) => s && condition(s), { timeoutMs: timeout });
    } catch {
      throw new Error(`never saw ${condition}; last seen: ${JSON.stringify(await seen())}`);
    }
  }
  const clearToast = () => app.probe("hideToast");
  const key = (...names) => pressKeys(mainWindowId(), ...names);
  /** A real click on the middle of the first shown element matching `selector`; the web view fills the window. */
  async function click(selector) {
    const box = await app.probe("box", selector);
    assert.ok(box.ok, box.error);
    const { x, y, width, height } = box.value;
    await clickAt(mainWindowId(), x + width / 2, y + height / 2);
  }

  test("a drag of one new PDF shows the overlay while it hovers, and the drop opens the book at once", async () => {
    let hovering;
    await dropOnWindow([one], async () => {
      hovering = await waitSeen((s) => s.overlay, 5000);
    });
    assert.equal(hovering.reader, null);
    const after = await waitSeen((s) => s.reader === one);
    assert.deepEqual(
      { overlay: after.overlay, library: after.library, toast: after.toast, books: after.books },
      { overlay: false, library: false, toast: null, books: [one] },
    );
    assert.equal(after.href, "leafwend://app/index.html");
  });

  test("Ctrl+O on the reader opens no dialog", async () => {
    const shown = windowCount();
    await app.session.evaluate("() => { window.leafwendTest.commandLog.clear(); return true; }");
    key("ctrl+o");
    await sleep(1500);
    assert.equal(windowCount(), shown);
    const log = await app.session.evaluate("() => window.leafwendTest.commandLog.records().map((r) => r.name)");
    assert.ok(!log.value.includes("dialog:open"), log.value.join(", "));
    assert.equal((await seen()).reader, one);
  });

  test("three PDFs dropped on the reader, two of them new: the count, and the library comes to the front", async () => {
    await dropOnWindow([one, two, three]);
    const after = await waitSeen((s) => s.toast === "2권을 서재에 넣었어요");
    assert.deepEqual(
      { reader: after.reader, library: after.library, overlay: after.overlay, books: after.books },
      { reader: null, library: true, overlay: false, books: [one, three, two] },
    );
    assert.equal(after.href, "leafwend://app/index.html");
  });

  test("a text file finds no PDF and adds nothing", async () => {
    await clearToast();
    await dropOnWindow([notes]);
    const after = await waitSeen((s) => s.toast === NOTHING_FOUND);
    assert.equal(after.books.length, 3);
    assert.equal(after.library, true);
  });

  test("a folder holding one PDF opens it; a folder named like a PDF is taken as the book's path", async () => {
    await dropOnWindow([join(files.path, "lone")]);
    await waitSeen((s) => s.reader === lone);
    await clearToast();
    await dropOnWindow([namedLikePdf]);
    // Not scanned: the folder itself is the book, whose file is then not there.
    const after = await waitSeen((s) => s.toast === MISSING);
    assert.ok(after.books.includes(namedLikePdf));
    assert.ok(!after.books.some((path) => path.endsWith("inner.pdf")));
  });

  test("Ctrl+O on the library opens the native dialog, and a path typed into it opens the book", async () => {
    await app.session.evaluate("() => { window.leafwendTest.page().intake.backToLibrary(); return true; }");
    await waitSeen((s) => s.library && s.reader === null);
    const shown = windowCount();
    key("ctrl+o");
    await typeIntoDialog(shown, [["key", "ctrl+l"], ["type", "--delay", "15", typed], ["key", "Return"]]);
    const after = await waitSeen((s) => s.reader === typed);
    assert.ok(after.books.includes(typed));
    assert.equal(windowCount(), shown);
  });

  test("the add-folder button with a folder chosen in the dialog adds the PDFs within four levels, outside dot folders", async () => {
    await app.session.evaluate("() => { window.leafwendTest.page().intake.backToLibrary(); return true; }");
    await waitSeen((s) => s.library && s.reader === null);
    await clearToast();
    const before = (await seen()).books;
    const shown = windowCount();
    await click("[data-add-folder]");
    // Return enters the folder; the accept button (Alt+O) chooses it.
    await typeIntoDialog(shown, [["key", "ctrl+l"], ["type", "--delay", "15", `${tree}/`], ["key", "Return"], ["key", "alt+o"]]);
    const after = await waitSeen((s) => s.toast === "3권을 서재에 넣었어요");
    assert.deepEqual(after.books.filter((path) => !before.includes(path)), inTree);
    assert.equal(after.library, true);
  });
});
