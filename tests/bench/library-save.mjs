// Library save latency through the real window: a 1,000-book document sent
// with save_library as the page sends it, beside an empty document (the
// channel's and the sync's fixed cost) and a plain write + fsync + rename of
// the same bytes from Node (the disk's floor). Prints figures; asserts nothing.
import { closeSync, fsyncSync, openSync, renameSync, writeSync } from "node:fs";
import { execFileSync } from "node:child_process";
import { join } from "node:path";
import { startApp, tempDir } from "../e2e/harness.mjs";
import { percentile } from "./figures.mjs";

const BOOKS = 1000;
const BATCH = 10;
const BATCHES = 25;

// Deterministic so that every run saves the same text.
function generator(seed) {
  let state = seed >>> 0;
  return () => {
    state = (Math.imul(state, 1664525) + 1013904223) >>> 0;
    return state / 2 ** 32;
  };
}

const SHELVES = ["/home/reader/책/소설", "/home/reader/책/역사", "/home/reader/Books/Science", "/media/usb/스캔/만화"];
const WORDS = ["바다", "시간", "나무", "별의", "기억", "도시", "Quantum", "Atlas", "겨울", "여행자", "History", "정원"];

function libraryText() {
  const random = generator(20241211);
  const pick = (list) => list[Math.floor(random() * list.length)];
  const base = 1_700_000_000_000;
  const books = [];
  for (let i = 0; i < BOOKS; i++) {
    const title = `${pick(WORDS)} ${pick(WORDS)} ${i + 1}권`;
    const addedAt = base + Math.floor(random() * 3e10);
    const opened = random() < 0.7;
    const pageCount = opened ? 80 + Math.floor(random() * 700) : null;
    const lastPage = opened ? Math.floor(random() * pageCount) : 0;
    const finished = opened && random() < 0.2;
    books.push({
      path: `${pick(SHELVES)}/${title}.pdf`,
      title,
      addedAt,
      lastOpenedAt: opened ? addedAt + Math.floor(random() * 1e9) : null,
      lastPage,
      pageCount,
      pageAspect: opened ? 0.6 + random() * 0.2 : null,
      isCoverSingle: random() < 0.9,
      finishedAt: finished ? addedAt + Math.floor(random() * 2e9) : null,
    });
  }
  return JSON.stringify({ version: 1, books, lastBookPath: books[17].path });
}

const row = (label, xs) =>
  console.log(`  ${label.padEnd(40)} median ${percentile(xs, 50).toFixed(2).padStart(6)}   p95 ${percentile(xs, 95).toFixed(2).padStart(6)}`);

// Per call from batches, for calls that write nothing.
const timeCalls = (session, name, args) =>
  session.evaluate(
    `async (name, args, batch, batches) => {
      const call = () => window.leafwendHost.invoke(name, args).catch(() => null);
      for (let i = 0; i < 5; i++) await call();
      const perCall = [];
      for (let b = 0; b < batches; b++) {
        const start = performance.now();
        for (let i = 0; i < batch; i++) await call();
        perCall.push((performance.now() - start) / batch);
      }
      return perCall;
    }`,
    [name, args, BATCH, BATCHES],
  );

// Each save is timed alone (whole milliseconds in this engine) and each batch
// of BATCH saves as one span, which gives a finer per-save figure.
const timeSaves = (session, json) =>
  session.evaluate(
    `async (json, batch, batches) => {
      const save = () => window.leafwendHost.invoke('save_library', { json });
      for (let i = 0; i < 5; i++) await save();
      const single = [];
      const perSave = [];
      for (let b = 0; b < batches; b++) {
        const start = performance.now();
        for (let i = 0; i < batch; i++) {
          const t = performance.now();
          await save();
          single.push(performance.now() - t);
        }
        perSave.push((performance.now() - start) / batch);
      }
      return { single, perSave };
    }`,
    [json, BATCH, BATCHES],
  );

function plainSaves(folder, bytes, count) {
  const samples = [];
  const target = join(folder, "library.json");
  const temp = `${target}.tmp`;
  for (let i = 0; i < count; i++) {
    const start = process.hrtime.bigint();
    const fd = openSync(temp, "w");
    writeSync(fd, bytes);
    fsyncSync(fd);
    closeSync(fd);
    renameSync(temp, target);
    const dir = openSync(folder, "r");
    fsyncSync(dir);
    closeSync(dir);
    samples.push(Number(process.hrtime.bigint() - start) / 1e6);
  }
  return samples;
}

const json = libraryText();
const bytes = Buffer.from(json, "utf8");
const data = tempDir("leafwend-bench-data-");
const plain = tempDir("leafwend-bench-plain-");
const app = await startApp({ dataHome: data.path });
try {
  const big = await timeSaves(app.session, json);
  const stored = await app.invoke("load_library");
  if (stored.value !== json) throw new Error("the stored document differs from the saved one");
  const empty = await timeSaves(app.session, '{"version":1,"books":[],"lastBookPath":null}');
  if (!big.ok || !empty.ok) throw new Error(JSON.stringify({ big, empty }));
  // The same text with a stray letter at its end is read through and refused
  // before any disk work; file_info given the text as its path only carries it
  // across the channel and fails at once.
  const refused = await timeCalls(app.session, "save_library", { json: `${json}x` });
  const carried = await timeCalls(app.session, "file_info", { path: json });

  const fsType = execFileSync("stat", ["-f", "-c", "%T", data.path], { encoding: "utf8" }).trim();
  const saves = BATCH * BATCHES;
  console.log(`library save latency, ms (${saves} saves; data folder on ${fsType})`);
  console.log(`  document: ${BOOKS} books, ${(bytes.length / 1024).toFixed(0)} KiB`);
  row(`${BOOKS} books, per save from batches of ${BATCH}`, big.value.perSave);
  row(`${BOOKS} books, each save alone (1 ms steps)`, big.value.single);
  row("empty document, per save from batches", empty.value.perSave);
  row(`${BOOKS} books + stray letter (refused)`, refused.value);
  row("the same text as a file_info path", carried.value);
  row("plain write+fsync+rename from Node", plainSaves(plain.path, bytes, saves));
} finally {
  await app.stop();
  data.remove();
  plain.remove();
}
