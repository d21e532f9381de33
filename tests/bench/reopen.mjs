// A book that reopens at once, in the real program: from the click on a book
// read before (its PDF.js document closed first, as after a start) and from a
// launch with the book's path, to the first frame with its kept picture and
// to the frame with its pages drawn, beside the same opens with no picture
// kept. The 1.1 GB, 600-page scanned book at page 150 and the corpus's text
// document. Launch times run from the program's start under WebDriver, so
// they include WebDriver's own launch; cold-start.mjs times a launch without
// it. A second launch hands the path to the running program, at the library.
// LEAFWEND_BENCH_BINARY: another build to compare, with its program/ and webext/ beside it.
// Prints figures; asserts nothing. The big book is made by scanned-book.mjs.
import { join } from "node:path";
import { spawn } from "node:child_process";
import { appEnv, BINARY, CORPUS, pollUntil, startApp, tempDir, waitUntilNoInstance } from "../e2e/harness.mjs";
import { record, seedLibrary } from "../e2e/library-seed.mjs";
import { median } from "./figures.mjs";
import { keptFiles, keptNames, setKeptFiles } from "./kept-picture.mjs";
import { BOOK, ensureBook } from "./scanned-book.mjs";

const CLICKS = 5;
const LAUNCHES = 3;
const binary = process.env.LEAFWEND_BENCH_BINARY ?? BINARY;
const bus = Boolean(process.env.DBUS_SESSION_BUS_ADDRESS);
const LONG = 120000;
const BOOKS = [
  { name: "scanned book, 1.1 GB, 600 pages, at page 150", path: BOOK, title: "scanned-book", lastPage: 149 },
  { name: "TAMReview.pdf (text), at page 10", path: join(CORPUS, "TAMReview.pdf"), title: "TAMReview", lastPage: 9 },
];

const ms = (x) => (Number.isFinite(x) ? `${Math.round(x)} ms` : "-");
async function value(app, script, args = []) {
  const answer = await app.session.evaluate(script, args);
  if (!answer.ok) throw new Error(answer.error);
  return answer.value;
}

const probe = async (app, name, ...args) => {
  const answer = await app.probe(name, ...args);
  if (!answer.ok) throw new Error(answer.error);
  return answer.value;
};

const drawn = (frame) => frame.reader && frame.sides.some((side) => side.startsWith("page ")) && !frame.sides.some((side) => side.startsWith("kept:"));
const pictured = (frame) => frame.reader && frame.sides.some((side) => side.startsWith("kept:"));

/** The first frame with the picture and with the pages, from `from`, once the pages are drawn. */
async function framesUntilDrawn(app, from) {
  const frames = await app.waitForProbe("readerFramesSince", (list) => list.some(drawn), { args: [from], timeoutMs: LONG });
  return { picture: frames.find(pictured)?.at ?? NaN, pages: frames.find(drawn).at };
}

async function clickOpen(app, book) {
  // As after a start: the book's PDF.js document is not open.
  await value(app, "(path) => { window.leafwendTest.page().documents.forget(path); return true; }", [book.path]);
  await new Promise((resolve) => setTimeout(resolve, 500));
  // The previous open's renders and close are over.
  await new Promise((resolve) => setTimeout(resolve, 1500));
  const clickedAt = await probe(app, "clickCardAt", book.title, ".book-open");
  const { picture, pages } = await framesUntilDrawn(app, clickedAt);
  const answered = await value(
    app,
    `(from) => window.leafwendTest.commandLog.records().find((r) => r.name === "spread_picture_load" && r.sentAt >= from)?.answeredAt ?? null`,
    [clickedAt],
  );
  await probe(app, "click", "[data-back]");
  await app.waitForProbe("screen", (screen) => screen?.library && screen.reader === null, { timeoutMs: LONG });
  return { answered: (answered ?? NaN) - clickedAt, picture: picture - clickedAt, pages: pages - clickedAt };
}

async function launchOpen(dataHome, book) {
  const startedAt = Date.now();
  const app = await startApp({ dataHome, binary, args: [book.path], ready: "hook", readyTimeout: LONG });
  try {
    const origin = await value(app, "() => performance.timeOrigin");
    const { picture, pages } = await framesUntilDrawn(app, 0);
    // Inside the page, from its navigation: its first frame, and the picture's call to the host.
    const firstFrame = (await probe(app, "readerFramesSince", 0))[0].at;
    const asked = await value(app, `() => window.leafwendTest.commandLog.records().find((r) => r.name === "spread_picture_load")?.sentAt ?? null`);
    return {
      page: origin - startedAt,
      picture: origin + picture - startedAt,
      pages: origin + pages - startedAt,
      firstFrame,
      asked: asked ?? NaN,
      inPage: picture,
    };
  } finally {
    await app.stop();
  }
}

/** A second process started with the book's path while the program shows the library: from its start to the frames. */
async function secondLaunch(app, book) {
  // As after a start: the book's PDF.js document is not open.
  await value(app, "(path) => { window.leafwendTest.page().documents.forget(path); return true; }", [book.path]);
  await new Promise((resolve) => setTimeout(resolve, 2000));
  const origin = await value(app, "() => performance.timeOrigin");
  const from = performance.timeOrigin + performance.now() - origin;
  const child = spawn(binary, [book.path], { env: appEnv({ dataHome: app.dataHome, bus: true }), stdio: "ignore" });
  const code = await new Promise((resolve) => child.on("exit", resolve));
  if (code !== 0) throw new Error(`second launch ended with status ${code}`);
  const { picture, pages } = await framesUntilDrawn(app, from);
  await probe(app, "click", "[data-back]");
  await app.waitForProbe("screen", (screen) => screen?.library && screen.reader === null, { timeoutMs: LONG });
  return { picture: picture - from, pages: pages - from };
}

const row = (label, runs, key) =>
  `    ${label.padEnd(34)} median ${ms(median(runs.map((r) => r[key]))).padStart(8)}   (${runs.map((r) => ms(r[key])).join(", ")})`;

ensureBook();
console.log(`reopen to a spread on screen (goal: within 100 ms of the click or second launch for a book read before), ${binary}`);
for (const book of BOOKS) {
  const data = tempDir("leafwend-bench-reopen-");
  seedLibrary(data.path, [record(book.path, { lastPage: book.lastPage })]);
  let app = await startApp({ dataHome: data.path, binary, ready: "page", readyTimeout: LONG, scriptTimeout: LONG });
  try {
    // Read once: the spread rests and its picture is kept.
    await probe(app, "clickCard", book.title, ".book-open");
    await framesUntilDrawn(app, 0);
    await pollUntil(() => keptNames(data.path), (names) => names.length > 0, LONG);
    const size = await value(app, "() => document.querySelector('[data-sheet]').getBoundingClientRect().width * devicePixelRatio");
    await probe(app, "click", "[data-back]");
    await app.waitForProbe("screen", (screen) => screen?.library && screen.reader === null, { timeoutMs: LONG });

    // The opens with the picture and without take turns, so that neither gets the warmer machine.
    const picture = keptFiles(data.path);
    const saved = picture.map(([name]) => name);
    // The picture's decode alone, as the reader does it.
    const decodes = await value(
      app,
      `async (key, tag) => {
        const jpeg = await window.leafwendTest.commands.spreadPictureLoad(key, tag);
        const times = [];
        for (let i = 0; i < 5; i++) {
          const t = performance.now();
          const bitmap = await createImageBitmap(new Blob([jpeg], { type: "image/jpeg" }));
          times.push({ decode: performance.now() - t, bytes: jpeg.length, size: bitmap.width + " x " + bitmap.height });
          bitmap.close();
        }
        return times;
      }`,
      [saved[0].replace(".spread", ""), picture[0][1].toString("latin1").split("\n")[0]],
    );
    const setPicture = (present) => setKeptFiles(data.path, picture, present);
    const withPicture = [];
    const without = [];
    for (let i = 0; i < CLICKS; i++) {
      setPicture(true);
      withPicture.push(await clickOpen(app, book));
      setPicture(false);
      without.push(await clickOpen(app, book));
    }
    await app.stop();
    app = null;

    // Second launches: the same book handed to the running program at its library.
    const secondWith = [];
    const secondWithout = [];
    if (bus) {
      await waitUntilNoInstance();
      app = await startApp({ dataHome: data.path, binary, bus: true, ready: "page", readyTimeout: LONG, scriptTimeout: LONG });
      for (let i = 0; i < LAUNCHES; i++) {
        setPicture(true);
        secondWith.push(await secondLaunch(app, book));
        setPicture(false);
        secondWithout.push(await secondLaunch(app, book));
      }
      await app.stop();
      app = null;
      await waitUntilNoInstance();
    }

    // Launches: the same book handed to a fresh start, with its picture and without.
    const launchedWith = [];
    const launchedWithout = [];
    for (let i = 0; i < LAUNCHES; i++) {
      setPicture(true);
      launchedWith.push(await launchOpen(data.path, book));
      setPicture(false);
      launchedWithout.push(await launchOpen(data.path, book));
    }

    console.log(`\n  ${book.name}; kept picture ${saved.length === 1 ? "" : "NOT "}found, sheet ${Math.round(size)} device px wide`);
    console.log(`   from the click (${CLICKS} each):`);
    console.log(row("no picture: pages drawn", without, "pages"));
    console.log(row("picture kept: host answered it", withPicture, "answered"));
    console.log(row(`its decode alone (${decodes[0].size}, ${Math.round(decodes[0].bytes / 1024)} KiB)`, decodes, "decode"));
    console.log(row("picture kept: picture on screen", withPicture, "picture"));
    console.log(row("picture kept: pages drawn", withPicture, "pages"));
    console.log(`   from the program's start with the book's path (${LAUNCHES} each):`);
    console.log(row("the page's start (navigation)", [...launchedWith, ...launchedWithout], "page"));
    console.log(row("no picture: pages drawn", launchedWithout, "pages"));
    console.log(row("picture kept: picture on screen", launchedWith, "picture"));
    console.log(row("picture kept: pages drawn", launchedWith, "pages"));
    if (bus) {
      console.log(`   from a second process's start with the book's path, the program at its library (${LAUNCHES} each):`);
      console.log(row("no picture: pages drawn", secondWithout, "pages"));
      console.log(row("picture kept: picture on screen", secondWith, "picture"));
      console.log(row("picture kept: pages drawn", secondWith, "pages"));
    }
    console.log(`   the same launches with the picture, from the page's navigation:`);
    console.log(row("the page's first frame", launchedWith, "firstFrame"));
    console.log(row("the picture asked of the host", launchedWith, "asked"));
    console.log(row("the picture on screen", launchedWith, "inPage"));
  } finally {
    await app?.stop();
    data.remove();
  }
}
