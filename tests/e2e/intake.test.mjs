// Books coming in through the real window with real X input: drags from
// another window, Ctrl+O and the add-folder button with the native dialogs.
import assert from "node:assert/strict";
import { mkdirSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { after, before, describe, test } from "node:test";
import { dropOnWindow, mainWindowId, xdotool } from "./drag.mjs";
import { makePdf } from "./fixtures-pdf.mjs";
import { startApp, tempDir } from "./harness.mjs";
import { typeIntoDialog, windowCount } from "./native-dialog.mjs";
import { sleep } from "./webdriver.mjs";

const LONG = 30000;
const NOTHING_FOUND = "PDF를 찾지 못했어요";
const MISSING = "파일을 찾을 수 없어요. 옮겼다면 서재에 다시 넣어 주세요.";

const book = () => makePdf({ pages: [{ width: 400, height: 600, content: "0.5 g 0 0 400 600 re f" }] });

// What the user sees, as the page knows it.
const SEEN = `() => {
  const page = window.leafwendTest && window.leafwendTest.page();
  if (!page) return null;
  const q = (selector) => document.querySelector(selector);
  return {
    reader: page.reader.isActive ? page.reader.currentPath : null,
    library: !q('[data-view="library"]').hidden,
    overlay: !q('[data-drop-overlay]').hidden,
    toast: q('[data-toast]').hidden ? null : q('[data-toast-text]').textContent,
    books: page.store.books.map((b) => b.path).sort(),
    href: location.href,
  };
}`;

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

  let app;
  const seen = async () => {
    const result = await app.session.evaluate(SEEN);
    assert.ok(result.ok, result.error);
    return result.value;
  };
  async function waitSeen(condition, timeout = LONG) {
    try {
      return await app.session.waitFor(`() => { const s = (${SEEN})(); return s && (${condition})(s) && s; }`, timeout);
    } catch {
      throw new Error(`never saw ${condition}; last seen: ${JSON.stringify(await seen())}`);
    }
  }
  const clearToast = () =>
    app.session.evaluate("() => { document.querySelector('[data-toast]').hidden = true; return true; }");
  const key = (...names) => {
    xdotool("windowactivate", "--sync", mainWindowId());
    xdotool("key", "--clearmodifiers", ...names);
  };
  async function click(selector) {
    const rect = await app.session.evaluate(
      `(s) => { const r = [...document.querySelectorAll(s)].find((e) => e.offsetParent).getBoundingClientRect();
        return { x: r.x + r.width / 2, y: r.y + r.height / 2 }; }`,
      [selector],
    );
    assert.ok(rect.ok, rect.error);
    const id = mainWindowId();
    xdotool("windowactivate", "--sync", id);
    // Screen coordinates: the web view fills the window's client area, below the frame.
    const geometry = xdotool("getwindowgeometry", "--shell", id).stdout;
    const origin = (name) => Number(new RegExp(`${name}=(-?\\d+)`).exec(geometry)[1]);
    xdotool("mousemove", origin("X") + Math.round(rect.value.x), origin("Y") + Math.round(rect.value.y));
    await sleep(100);
    xdotool("click", 1);
  }

  before(async () => {
    app = await startApp();
    await app.session.waitFor("() => !!window.leafwendTest && !!window.leafwendTest.page()", LONG);
  });
  after(async () => {
    await app?.stop();
    files.remove();
  });

  test("a drag of one new PDF shows the overlay while it hovers, and the drop opens the book at once", async () => {
    let hovering;
    await dropOnWindow([one], async () => {
      hovering = await waitSeen("(s) => s.overlay", 5000);
    });
    assert.equal(hovering.reader, null);
    const after = await waitSeen(`(s) => s.reader === ${JSON.stringify(one)}`);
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
    const after = await waitSeen("(s) => s.toast === '2권을 서재에 넣었어요'");
    assert.deepEqual(
      { reader: after.reader, library: after.library, overlay: after.overlay, books: after.books },
      { reader: null, library: true, overlay: false, books: [one, three, two] },
    );
    assert.equal(after.href, "leafwend://app/index.html");
  });

  test("a text file finds no PDF and adds nothing", async () => {
    await clearToast();
    await dropOnWindow([notes]);
    const after = await waitSeen(`(s) => s.toast === ${JSON.stringify(NOTHING_FOUND)}`);
    assert.equal(after.books.length, 3);
    assert.equal(after.library, true);
  });

  test("a folder holding one PDF opens it; a folder named like a PDF is taken as the book's path", async () => {
    await dropOnWindow([join(files.path, "lone")]);
    await waitSeen(`(s) => s.reader === ${JSON.stringify(lone)}`);
    await clearToast();
    await dropOnWindow([namedLikePdf]);
    // Not scanned: the folder itself is the book, whose file is then not there.
    const after = await waitSeen(`(s) => s.toast === ${JSON.stringify(MISSING)}`);
    assert.ok(after.books.includes(namedLikePdf));
    assert.ok(!after.books.some((path) => path.endsWith("inner.pdf")));
  });

  test("Ctrl+O on the library opens the native dialog, and a path typed into it opens the book", async () => {
    await app.session.evaluate("() => { window.leafwendTest.page().intake.backToLibrary(); return true; }");
    await waitSeen("(s) => s.library && s.reader === null");
    const shown = windowCount();
    key("ctrl+o");
    await typeIntoDialog(shown, [["key", "ctrl+l"], ["type", "--delay", "15", typed], ["key", "Return"]]);
    const after = await waitSeen(`(s) => s.reader === ${JSON.stringify(typed)}`);
    assert.ok(after.books.includes(typed));
    assert.equal(windowCount(), shown);
  });

  test("the add-folder button with a folder chosen in the dialog adds the PDFs within four levels, outside dot folders", async () => {
    await app.session.evaluate("() => { window.leafwendTest.page().intake.backToLibrary(); return true; }");
    await waitSeen("(s) => s.library && s.reader === null");
    await clearToast();
    const before = (await seen()).books;
    const shown = windowCount();
    await click("[data-add-folder]");
    // Return enters the folder; the accept button (Alt+O) chooses it.
    await typeIntoDialog(shown, [["key", "ctrl+l"], ["type", "--delay", "15", `${tree}/`], ["key", "Return"], ["key", "alt+o"]]);
    const after = await waitSeen("(s) => s.toast === '3권을 서재에 넣었어요'");
    assert.deepEqual(after.books.filter((path) => !before.includes(path)), inTree);
    assert.equal(after.library, true);
  });
});
