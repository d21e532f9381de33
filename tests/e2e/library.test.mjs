// The library document store through the real window: the page's text goes
// through the command channel to library.json and comes back unchanged,
// across a restart of the program.
import assert from "node:assert/strict";
import { existsSync, readFileSync, readdirSync, statSync } from "node:fs";
import { join } from "node:path";
import { after, describe, test } from "node:test";
import { APP_ID, appForTests, tempDir } from "./harness.mjs";
import { record } from "./library-seed.mjs";

const book = (path, title, extra = {}) => record(path, { title, addedAt: 1733900000000, ...extra });

// What the page writes: compact JSON, non-ASCII characters as themselves.
const KOREAN_DOCUMENT = JSON.stringify({
  version: 1,
  books: [
    book("/home/독자/책/토지 1권.pdf", "토지 1권", {
      lastOpenedAt: 1733900123456,
      lastPage: 41,
      pageCount: 388,
      pageAspect: 0.6666666666666666,
    }),
    book("/home/독자/책/어린 왕자 (Le Petit Prince).pdf", "어린 왕자 (Le Petit Prince)", {
      isCoverSingle: false,
      finishedAt: 1733999999999,
    }),
    book("/home/독자/Books/emoji 📚 and \"quotes\" \\ slash.pdf", "emoji 📚 and \"quotes\" \\ slash"),
  ],
  lastBookPath: "/home/독자/책/토지 1권.pdf",
});

function libraryFile(dataHome) {
  return join(dataHome, APP_ID, "library.json");
}

describe("library document store", () => {
  const data = tempDir("leafwend-library-");
  const app = appForTests({ dataHome: data.path });
  after(() => data.remove());

  test("a fresh data folder has no document, and loading creates nothing", async () => {
    assert.deepEqual(await app.invoke("load_library"), { ok: true, value: null });
    assert.equal(existsSync(join(data.path, APP_ID)), false);
  });

  test("a saved Korean document is on disk byte for byte and loads back after a restart", async () => {
    assert.deepEqual(await app.invoke("save_library", { json: KOREAN_DOCUMENT }), { ok: true, value: null });
    assert.deepEqual(readFileSync(libraryFile(data.path)), Buffer.from(KOREAN_DOCUMENT, "utf8"));
    assert.deepEqual(readdirSync(join(data.path, APP_ID)), ["library.json"]);

    await app.restart();
    assert.deepEqual(await app.invoke("load_library"), { ok: true, value: KOREAN_DOCUMENT });
  });

  test("any JSON value is stored exactly as sent, never re-serialised", async () => {
    const texts = [
      "null",
      "42",
      "[]",
      // White space, key order and escapes as written by someone else.
      ' \n{ "books" : [ ] ,\t"version":1.0, "lastBookPath":"\\uD55C\\uAE00 \\u0000 \\u2028" }\r\n',
      // Characters that need care on the way through the channel.
      JSON.stringify({ path: "/tmp/\u2028\u2029\u0085\ufeff\u{1F600}/한글.pdf", nul: "\u0000", tab: "\t" }),
    ];
    for (const json of texts) {
      assert.deepEqual(await app.invoke("save_library", { json }), { ok: true, value: null }, json);
      assert.deepEqual(readFileSync(libraryFile(data.path)), Buffer.from(json, "utf8"), json);
      assert.deepEqual(await app.invoke("load_library"), { ok: true, value: json }, json);
    }
  });

  test("a large document makes the round trip intact", async () => {
    const books = [];
    for (let i = 0; i < 6000; i++) books.push(book(`/책장/${i}/긴 제목의 책 ${i}.pdf`, `긴 제목의 책 ${i}`, { lastPage: i }));
    const json = JSON.stringify({ version: 1, books, lastBookPath: null });
    assert.ok(json.length > 1_000_000);
    assert.deepEqual(await app.invoke("save_library", { json }), { ok: true, value: null });
    const loaded = await app.session.evaluate(
      "() => window.leafwendHost.invoke('load_library', {}).then((t) => ({ length: t.length, tail: t.slice(-200) }))",
    );
    assert.deepEqual(loaded, { ok: true, value: { length: json.length, tail: json.slice(-200) } });
    assert.deepEqual(readFileSync(libraryFile(data.path)), Buffer.from(json, "utf8"));
  });

  test("broken JSON is refused with the reader's fault and the stored file is left alone", async () => {
    assert.deepEqual(await app.invoke("save_library", { json: KOREAN_DOCUMENT }), { ok: true, value: null });
    const before = statSync(libraryFile(data.path));
    const cases = [
      ["", 1, 1],
      ['{"version":1,"books":[', 1, 23],
      ['{"version":1}\n책', 2, 1],
      ['{\n  "books": [],\n}', 3, 1],
      ["{'version':1}", 1, 2],
      // Columns count bytes: the quote, six bytes of 한글, then the end.
      ['"한글', 1, 8],
    ];
    for (const [json, line, column] of cases) {
      const answer = await app.invoke("save_library", { json });
      assert.equal(answer.ok, false, json);
      assert.match(
        answer.error,
        new RegExp(`^\\[json\\.exception\\.parse_error\\.\\d+\\] parse error at line ${line}, column ${column}: `),
        json,
      );
    }
    // Same bytes and the same file: no save got as far as the rename.
    assert.deepEqual(readFileSync(libraryFile(data.path)), Buffer.from(KOREAN_DOCUMENT, "utf8"));
    const afterwards = statSync(libraryFile(data.path));
    assert.equal(afterwards.ino, before.ino);
    assert.equal(afterwards.mtimeMs, before.mtimeMs);
    assert.equal(existsSync(libraryFile(data.path) + ".tmp"), false);
    assert.deepEqual(await app.invoke("load_library"), { ok: true, value: KOREAN_DOCUMENT });
  });

  test("a wrong argument is refused before anything is written", async () => {
    const before = readFileSync(libraryFile(data.path));
    for (const args of [{}, { json: 5 }, { json: null }, { text: "{}" }]) {
      const answer = await app.invoke("save_library", args);
      assert.equal(answer.ok, false, JSON.stringify(args));
      assert.match(answer.error, /^invalid args `json` for command `save_library`: /, JSON.stringify(args));
    }
    assert.deepEqual(readFileSync(libraryFile(data.path)), before);
  });

  test("saves sent together all answer and one whole text wins", async () => {
    const texts = Array.from({ length: 8 }, (_, i) =>
      JSON.stringify({ version: 1, books: [book(`/동시/${i}.pdf`, `동시 ${i}`)], lastBookPath: null }),
    );
    const answers = await app.session.evaluate(
      "(texts) => Promise.all(texts.map((json) => window.leafwendHost.invoke('save_library', { json })))",
      [texts],
    );
    assert.deepEqual(answers, { ok: true, value: texts.map(() => null) });
    const stored = readFileSync(libraryFile(data.path), "utf8");
    assert.ok(texts.includes(stored), stored);
    assert.equal(existsSync(libraryFile(data.path) + ".tmp"), false);
  });
});
