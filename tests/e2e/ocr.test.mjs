// Text recognition through the real executable: a page drawn on a canvas goes
// to ocr_page as grey bytes, its words come back with their boxes and are
// kept for ocr_load; argument errors and missing language data answer texts.
import assert from "node:assert/strict";
import { readdirSync, readFileSync, readlinkSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { after, before, describe, test } from "node:test";
import { APP_ID, PROGRAM, startApp, tempDir } from "./harness.mjs";

// Draws `lines` ([text, x, baseline]) in 64-pixel sans-serif on white, takes
// the grey bytes and hands them to ocr_page; answers the page and the box of
// the dark pixels above `split`, the first line's ink. Runs in the page.
const DRAW_AND_RECOGNISE = `async (path, page, width, height, lines, split) => {
  const canvas = document.createElement('canvas');
  canvas.width = width;
  canvas.height = height;
  const context = canvas.getContext('2d');
  context.fillStyle = '#fff';
  context.fillRect(0, 0, width, height);
  context.fillStyle = '#000';
  context.font = '64px sans-serif';
  for (const [text, x, y] of lines) context.fillText(text, x, y);
  const rgba = context.getImageData(0, 0, width, height).data;
  const grey = new Uint8Array(width * height);
  for (let i = 0; i < grey.length; i++) grey[i] = rgba[i * 4];
  const box = { left: width, right: 0, top: height, bottom: 0 };
  for (let y = 0; y < split; y++) {
    for (let x = 0; x < width; x++) {
      if (grey[y * width + x] >= 128) continue;
      box.left = Math.min(box.left, x);
      box.right = Math.max(box.right, x + 1);
      box.top = Math.min(box.top, y);
      box.bottom = Math.max(box.bottom, y + 1);
    }
  }
  const headers = { 'x-ocr-path': path, 'x-ocr-page': String(page), 'x-ocr-width': String(width),
                    'x-ocr-height': String(height) };
  const host = window.leafwendHost;
  const order = [];
  const recognised = host.invoke('ocr_page', grey, { headers }).then((answer) => { order.push('ocr_page'); return answer; });
  // Asked while the page is being recognised.
  await host.invoke('file_info', { path }).then(() => order.push('file_info'));
  return { answer: await recognised, box, order };
}`;

/** The nice value of each thread of the process, by thread id. */
function threadNiceValues(pid) {
  const nice = new Map();
  for (const tid of readdirSync(`/proc/${pid}/task`)) {
    const stat = readFileSync(`/proc/${pid}/task/${tid}/stat`, "utf8");
    // Fields after the name in parentheses start at the third; nice is the 19th.
    nice.set(Number(tid), Number(stat.slice(stat.lastIndexOf(")") + 2).split(" ")[16]));
  }
  return nice;
}

/** The program run whose data folder is `dataHome`. */
function programPid(dataHome) {
  for (const entry of readdirSync("/proc").filter((name) => /^\d+$/.test(name))) {
    try {
      if (readlinkSync(`/proc/${entry}/exe`) !== PROGRAM) continue;
      if (readFileSync(`/proc/${entry}/environ`, "utf8").split("\0").includes(`XDG_DATA_HOME=${dataHome}`)) {
        return Number(entry);
      }
    } catch {
      // gone, or not ours to read
    }
  }
  throw new Error("the program's process was not found");
}

describe("text recognition", () => {
  let app;
  let files;
  let book;
  before(async () => {
    files = tempDir();
    book = join(files.path, "스캔 책.pdf");
    writeFileSync(book, "%PDF-1.4\n");
    app = await startApp();
  });
  after(async () => {
    await app?.stop();
    files?.remove();
  });

  test("a drawn page's words come back with their boxes, beside other commands, and the next load finds them", async () => {
    assert.deepEqual(await app.invoke("ocr_status"), { ok: true, value: { available: true } });
    const lines = [["Leafwend", 40, 110], ["한글 인식", 40, 230]];
    const drawn = await app.session.evaluate(DRAW_AND_RECOGNISE, [book, 5, 900, 300, lines, 150]);
    assert.equal(drawn.ok, true, drawn.error);
    const { answer, box, order } = drawn.value;
    // Recognition has a thread of its own: the pool answered meanwhile.
    assert.deepEqual(order, ["file_info", "ocr_page"]);
    assert.deepEqual([answer.page, answer.width, answer.height], [5, 900, 300]);
    const words = new Map(answer.words.map((word) => [word.text, word]));
    const word = words.get("Leafwend");
    assert.ok(word, JSON.stringify(answer.words));
    for (const [found, drawnAt] of [[word.x, box.left], [word.x + word.w, box.right], [word.y, box.top],
      [word.y + word.h, box.bottom]]) {
      assert.ok(Math.abs(found - drawnAt) <= 3, `${JSON.stringify(word)} against ${JSON.stringify(box)}`);
    }
    assert.ok(word.conf >= 60 && word.conf <= 100, JSON.stringify(word));
    assert.ok(words.has("한글") && words.has("인식"), JSON.stringify(answer.words));

    assert.deepEqual(await app.invoke("ocr_load", { path: book }), { ok: true, value: [answer] });
    const stored = readdirSync(join(app.dataHome, APP_ID, "texts"));
    assert.equal(stored.length, 1);
    assert.match(stored[0], /^[0-9a-f]{16}\.json$/);
  });

  test("recognition runs on one thread, at a lower priority than the rest of the program", () => {
    const pid = programPid(app.dataHome);
    const nice = threadNiceValues(pid);
    assert.equal(nice.get(pid), 0);
    // Helper threads Tesseract started would share the lowered value.
    assert.equal([...nice.values()].filter((value) => value === 10).length, 1, JSON.stringify([...nice]));
  });

  test("argument errors answer their texts", async () => {
    const headers = { "x-ocr-path": book, "x-ocr-page": "1", "x-ocr-width": "4", "x-ocr-height": "2" };
    const bytes = (n) => Array.from({ length: n }, (_, i) => i);
    const table = [
      [bytes(8), { ...headers, "x-ocr-page": "0" },
        "invalid args `x-ocr-page` for command `ocr_page`: expected a whole number from 1 to 2147483647"],
      [bytes(8), { ...headers, "x-ocr-width": "100000" },
        "invalid args `x-ocr-width` for command `ocr_page`: expected a whole number from 1 to 32767"],
      [bytes(8), { ...headers, "x-ocr-height": "0" },
        "invalid args `x-ocr-height` for command `ocr_page`: expected a whole number from 1 to 32767"],
      [bytes(8), { ...headers, "x-ocr-width": "four" },
        "invalid args `x-ocr-width` for command `ocr_page`: expected a whole number from 1 to 32767"],
      [bytes(1), { ...headers, "x-ocr-width": "5000", "x-ocr-height": "5000" },
        "invalid args for command `ocr_page`: 5000 × 5000 pixels is more than 16777216"],
      [bytes(7), headers, "invalid args for command `ocr_page`: expected 8 bytes for 4 × 2 grey pixels, got 7"],
      [bytes(8), { "x-ocr-page": "1", "x-ocr-width": "4", "x-ocr-height": "2" },
        "invalid args `x-ocr-path` for command `ocr_page`: command ocr_page missing required header x-ocr-path"],
      [{ width: 4, height: 2 }, headers, "invalid args for command `ocr_page`: expected raw bytes of grey pixels"],
      [bytes(8), { ...headers, "x-ocr-path": join(files.path, "gone.pdf") }, "No such file or directory (os error 2)"],
    ];
    for (const [body, given, error] of table) {
      assert.deepEqual(await app.invoke("ocr_page", body, { headers: given }), { ok: false, error }, error);
    }
    assert.deepEqual(await app.invoke("ocr_load", {}), {
      ok: false,
      error: "invalid args `path` for command `ocr_load`: command ocr_load missing required key path",
    });
    assert.deepEqual(await app.invoke("ocr_load", { path: join(files.path, "gone.pdf") }), {
      ok: false,
      error: "No such file or directory (os error 2)",
    });
  });
});

describe("text recognition without its language data", () => {
  test("status and pages say the files are missing, and the program goes on", async () => {
    const empty = tempDir();
    const app = await startApp({ env: { TESSDATA_PREFIX: empty.path } });
    try {
      const message = "글자 인식에 필요한 파일이 없어요";
      const book = join(empty.path, "a.pdf");
      writeFileSync(book, "%PDF-1.4\n");
      assert.deepEqual(await app.invoke("ocr_status"), { ok: true, value: { available: false, message } });
      const headers = { "x-ocr-path": book, "x-ocr-page": "1", "x-ocr-width": "2", "x-ocr-height": "2" };
      assert.deepEqual(await app.invoke("ocr_page", [255, 255, 255, 255], { headers }), { ok: false, error: message });
      assert.deepEqual(await app.invoke("ocr_load", { path: book }), { ok: true, value: [] });
      const info = await app.invoke("file_info", { path: book });
      assert.equal(info.ok, true);
      assert.equal(info.value.size, 9);
    } finally {
      await app.stop();
      empty.remove();
    }
  });
});
