// A book that reopens at once: once its spread has rested, the program keeps
// a picture of it, and the next open shows that picture in its very first
// frame, before PDF.js has even been handed the file, then the pages' own
// renders in its place. A changed file never shows the old picture. Started
// with the book's path, or handed it by a second launch, the program shows
// the picture first too.
import assert from "node:assert/strict";
import { spawn } from "node:child_process";
import { readdirSync, utimesSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { after, before, describe, test } from "node:test";
import { greyBook, greyOf } from "./fixtures-pdf.mjs";
import { APP_ID, appEnv, BINARY, pollUntil, startApp, tempDir, waitUntilNoInstance } from "./harness.mjs";
import { record, seedLibrary } from "./library-seed.mjs";

const LONG = 30000;

const spreadsFolder = (dataHome) => join(dataHome, APP_ID, "spreads");
const keptFiles = (dataHome) => {
  try {
    return readdirSync(spreadsFolder(dataHome)).filter((name) => name.endsWith(".spread"));
  } catch {
    return [];
  }
};

async function value(app, name, ...args) {
  const answer = await app.probe(name, ...args);
  assert.ok(answer.ok, answer.error);
  return answer.value;
}

/** The reader settled on the real pages `sides` ("page 6", …), drawn. */
const showsPages = (app, sides) =>
  app.waitForProbe("readerFramesSince", (frames) => frames.at(-1)?.reader && frames.at(-1).sides.join() === sides.join(), {
    args: [0],
    timeoutMs: LONG,
  });

/** From the library, opens the book by its card, PDF.js held back; the frames from the click until `done` holds. */
async function openHeld(app, title, done) {
  await value(app, "holdBookOpens");
  const clickedAt = await value(app, "clickCardAt", title, ".book-open");
  const frames = await app.waitForProbe("readerFramesSince", done, { args: [clickedAt], timeoutMs: LONG });
  return { clickedAt, frames };
}

async function backToLibrary(app) {
  await value(app, "click", "[data-back]");
  await app.waitForProbe("screen", (screen) => screen?.library && screen.reader === null);
}

describe("a book that reopens at once", () => {
  const files = tempDir("leafwend-reopen-");
  const data = tempDir("leafwend-reopen-data-");
  const path = join(files.path, "grey.pdf");
  let app;
  before(async () => {
    // 12 portrait pages, left at pages 6 and 7 (0-based 5 and 6).
    writeFileSync(path, greyBook(12, 400, 600));
    seedLibrary(data.path, [record(path, { lastPage: 5 })]);
    app = await startApp({ dataHome: data.path, ready: "page", readyTimeout: LONG });
  });
  after(async () => {
    await app?.stop();
    files.remove();
    data.remove();
  });

  test("a spread that rested is kept, one picture for the book", async () => {
    await value(app, "clickCard", "grey", ".book-open");
    await showsPages(app, ["page 6", "page 7"]);
    const kept = await pollUntil(() => keptFiles(data.path), (names) => names.length > 0, LONG);
    assert.equal(kept.length, 1);
    await backToLibrary(app);
  });

  test("the next open shows the kept picture in its first frame, before PDF.js has the file, then the pages", async () => {
    const { frames } = await openHeld(app, "grey", (frames) => frames.some((frame) => frame.reader));
    // The library stays until the reader's first frame, and that frame holds the picture.
    const firstReader = frames.find((frame) => frame.reader);
    assert.deepEqual(
      { library: firstReader.library, sides: firstReader.sides },
      { library: false, sides: ["kept:5,6,2", "kept:5,6,2"] },
    );
    assert.ok(frames.filter((frame) => frame.at < firstReader.at).every((frame) => frame.library && !frame.reader));
    // It is the spread's own picture: the pages' greys, as JPEG keeps them.
    const held = await value(app, "readerState");
    assert.deepEqual(held.pageNumbers, [null, null]);
    held.centreColour.forEach((colour, i) => assert.ok(Math.abs(colour[0] - greyOf(5 + i)) <= 4, `side ${i}: ${colour}`));

    assert.equal(await value(app, "releaseBookOpens"), 1);
    const done = await showsPages(app, ["page 6", "page 7"]);
    // The picture, then both pages at once: no frame empty or half drawn between them.
    assert.deepEqual(
      done.filter((frame) => frame.at >= firstReader.at).map((frame) => frame.sides),
      [["kept:5,6,2", "kept:5,6,2"], ["page 6", "page 7"]],
    );
    const state = await value(app, "readerState");
    state.centreColour.forEach((colour, i) => assert.deepEqual(colour, Array(3).fill(greyOf(5 + i))));
    await backToLibrary(app);
  });

  test("the next spread's picture replaces the first; a changed file shows none", async () => {
    await value(app, "clickCard", "grey", ".book-open");
    await showsPages(app, ["page 6", "page 7"]);
    await app.session.evaluate("() => window.leafwendTest.page().reader.goToSpread(4)", []);
    await showsPages(app, ["page 8", "page 9"]);
    // The kept picture is replaced in place: still one file, now of spread 4.
    await pollUntil(
      () => app.session.evaluate(
        "(key) => window.leafwendTest.commands.spreadPictureLoad(key, '7,8,2').then((b) => b.length)",
        [keptFiles(data.path)[0].replace(".spread", "")],
      ),
      (answer) => answer.ok && answer.value > 0,
      LONG,
    );
    assert.equal(keptFiles(data.path).length, 1);
    await backToLibrary(app);

    // Same size, another time: another version of the file.
    const later = new Date(Date.now() + 60000);
    utimesSync(path, later, later);
    const { clickedAt } = await openHeld(app, "grey", (frames) => frames.some((frame) => frame.reader));
    await value(app, "releaseBookOpens");
    const done = await showsPages(app, ["page 8", "page 9"]);
    const shown = done.filter((frame) => frame.at >= clickedAt).flatMap((frame) => frame.sides);
    assert.ok(!shown.some((side) => side.startsWith("kept:")), JSON.stringify(shown));
    await backToLibrary(app);
  });
});

describe("a book read before, handed over at launch", () => {
  const files = tempDir("leafwend-relaunch-");
  const data = tempDir("leafwend-relaunch-data-");
  const path = join(files.path, "grey.pdf");
  let app;
  before(async () => {
    writeFileSync(path, greyBook(12, 400, 600));
    writeFileSync(join(files.path, "other.pdf"), greyBook(2, 400, 600));
    seedLibrary(data.path, [record(path, { lastPage: 5 }), record(join(files.path, "other.pdf"))]);
    // Read once, so that the spread's picture is kept.
    app = await startApp({ dataHome: data.path, ready: "page", readyTimeout: LONG });
    await value(app, "clickCard", "grey", ".book-open");
    await showsPages(app, ["page 6", "page 7"]);
    await pollUntil(() => keptFiles(data.path), (names) => names.length > 0, LONG);
    await app.stop();
    app = null;
  });
  after(async () => {
    await app?.stop();
    files.remove();
    data.remove();
  });

  /** The frames until the pages are drawn: the reader's first holds the picture, and no library frame comes first. */
  function assertPictureFirst(frames, from = 0) {
    const since = frames.filter((frame) => frame.at >= from);
    const firstReader = since.findIndex((frame) => frame.reader);
    assert.ok(firstReader >= 0, JSON.stringify(since));
    assert.deepEqual(since[firstReader].sides, ["kept:5,6,2", "kept:5,6,2"], JSON.stringify(since));
    assert.ok(since.every((frame) => !(frame.library && frame.reader)), JSON.stringify(since));
    assert.deepEqual(
      since.slice(firstReader).map((frame) => frame.sides),
      [["kept:5,6,2", "kept:5,6,2"], ["page 6", "page 7"]],
    );
    return since.slice(0, firstReader);
  }

  test("started with its path, the program's first frame of the reader is the picture, the library never shown", async () => {
    app = await startApp({ dataHome: data.path, args: [path], ready: "hook", readyTimeout: LONG });
    const frames = await showsPages(app, ["page 6", "page 7"]);
    const before = assertPictureFirst(frames);
    assert.ok(before.every((frame) => !frame.library), JSON.stringify(frames));
    // The library is there once wanted, drawn behind the reader only then.
    await value(app, "click", "[data-back]");
    const settled = await app.waitForProbe("librarySettled", (library) => library !== null, { timeoutMs: LONG });
    assert.equal(settled.books, 2);
    await app.stop();
    app = null;
  });

  test("a second launch hands it to the running program, which shows the picture first", async (t) => {
    if (!process.env.DBUS_SESSION_BUS_ADDRESS) return t.skip("needs the test display's session bus");
    await waitUntilNoInstance();
    app = await startApp({ dataHome: data.path, bus: true, ready: "page", readyTimeout: LONG });
    await app.waitForProbe("librarySettled", (library) => library !== null, { timeoutMs: LONG });
    await value(app, "holdBookOpens");
    const from = (await value(app, "readerFramesSince", 0)).at(-1)?.at ?? 0;
    const second = spawn(BINARY, [path], { env: appEnv({ dataHome: data.path, bus: true }), stdio: "ignore" });
    assert.equal(await new Promise((resolve) => second.on("exit", resolve)), 0);
    const held = await app.waitForProbe("readerFramesSince", (frames) => frames.some((frame) => frame.reader), {
      args: [from],
      timeoutMs: LONG,
    });
    assert.deepEqual(held.find((frame) => frame.reader).sides, ["kept:5,6,2", "kept:5,6,2"]);
    assert.equal(await value(app, "releaseBookOpens"), 1);
    assertPictureFirst(await showsPages(app, ["page 6", "page 7"]), from + 1);
    await app.stop();
    await waitUntilNoInstance();
    app = null;
  });
});
