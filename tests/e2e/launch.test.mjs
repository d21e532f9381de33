// PDF paths from the command line and from second launches, through the real
// executable on the test display's session bus (the single-instance guard).
import assert from "node:assert/strict";
import { spawn } from "node:child_process";
import { copyFileSync, mkdirSync, realpathSync, symlinkSync, writeFileSync } from "node:fs";
import { join, relative } from "node:path";
import { after, before, describe, test } from "node:test";
import { appEnv, BINARY, busNameOwned, CORPUS, pollUntil, startApp, tempDir, waitUntilNoInstance } from "./harness.mjs";
import { sleep } from "./webdriver.mjs";
import { managedWindows, xdotool } from "./x11.mjs";

const FIXTURE = join(CORPUS, "empty.pdf");

async function startFirst(args = []) {
  assert.ok(process.env.DBUS_SESSION_BUS_ADDRESS, "needs the test display's session bus");
  await waitUntilNoInstance();
  const app = await startApp({ args, bus: true, ready: "hook" });
  assert.equal(busNameOwned(), true);
  return {
    ...app,
    async stop() {
      await app.stop();
      await waitUntilNoInstance();
    },
  };
}

/** Ids of the top-level windows the window manager shows, of any title. */
const shownWindows = () => managedWindows().map((w) => w.id);

/**
 * Runs a second launch to its end; resolves with its status, its run time and
 * the most windows shown at any moment while it ran.
 */
function launch(app, args, cwd) {
  const started = Date.now();
  const child = spawn(BINARY, args, {
    cwd,
    env: appEnv({ dataHome: app.dataHome, bus: true }),
    stdio: ["ignore", "ignore", "pipe"],
  });
  let stderr = "";
  child.stderr.on("data", (d) => (stderr += d));
  const timer = setTimeout(() => child.kill("SIGKILL"), 20000);
  let running = true;
  let mostWindows = 0;
  const watch = (async () => {
    while (running) {
      mostWindows = Math.max(mostWindows, shownWindows().length);
      await sleep(20);
    }
  })();
  return new Promise((resolve) =>
    child.on("exit", async (code, signal) => {
      const ms = Date.now() - started;
      clearTimeout(timer);
      running = false;
      await watch;
      resolve({ code, signal, ms, stderr, mostWindows });
    }),
  );
}

/**
 * Every path the page itself took with take_pending_files since the log was
 * last cleared, once at least `count` have arrived.
 */
async function pageTook(app, count) {
  return (await app.waitForProbe("takenFiles", (taken) => taken.paths.length >= count)).paths;
}

const clearLog = (app) => app.session.evaluate("() => window.leafwendTest.commandLog.clear()");

function file(dir, name, content = "%PDF-1.4\n") {
  const path = join(dir, name);
  writeFileSync(path, content);
  return path;
}

describe("PDF paths on the first instance's command line", () => {
  const files = tempDir("leafwend-launch-");
  let app;
  after(async () => {
    await app?.stop();
    files.remove();
  });

  test("only existing PDF files are queued, in order and with repeats, and taken once", async () => {
    const dir = files.path;
    mkdirSync(join(dir, "x.pdf"));
    const upper = file(dir, "B.PDF");
    const korean = file(dir, "한글 책 (1).pdf");
    const link = join(dir, "link.pdf");
    symlinkSync(FIXTURE, link);
    const dangling = join(dir, "dangling.pdf");
    symlinkSync(join(dir, "nowhere.pdf"), dangling);
    // The program starts in this process's working folder.
    const relativeFixture = relative(process.cwd(), FIXTURE);
    assert.ok(!relativeFixture.startsWith("/"));
    const cases = [
      [FIXTURE, true],
      [file(dir, "notes.txt"), false],
      [join(dir, "gone.pdf"), false],
      [join(dir, "x.pdf"), false],
      [FIXTURE, true],
      [upper, true],
      [file(dir, ".pdf"), false],
      [file(dir, "book.pdf.txt"), false],
      [file(dir, "book.pdfx"), false],
      [link, true],
      [dangling, false],
      [korean, true],
      [relativeFixture, true],
    ];
    app = await startFirst(cases.map(([arg]) => arg));
    const queued = cases.filter(([, kept]) => kept).map(([arg]) => arg);
    // The page takes them at its start-up.
    assert.deepEqual(await pageTook(app, queued.length), queued);
    assert.deepEqual(await app.invoke("take_pending_files"), { ok: true, value: [] });
    await app.stop();
    app = null;
  });

  test("a start without PDF arguments queues nothing", async () => {
    const dir = files.path;
    app = await startFirst([file(dir, "readme.md"), join(dir, "missing.pdf"), join(dir, "x.pdf")]);
    await app.waitForProbe("takenFiles", (taken) => taken.answered > 0);
    assert.deepEqual(await pageTook(app, 0), []);
    assert.deepEqual(await app.invoke("take_pending_files"), { ok: true, value: [] });
    await app.stop();
    app = null;
  });
});

describe("second launches", () => {
  const files = tempDir("leafwend-second-");
  let elsewhere;
  let app;

  const events = async () => (await app.probe("heardEvents")).value.length;
  const waitForEvents = (count) => app.waitForProbe("heardEvents", (heard) => heard.length >= count).then(() => events());

  before(async () => {
    // The working folder of the second launches; the first instance runs
    // elsewhere, so a relative path there would name nothing.
    elsewhere = realpathSync(files.path);
    copyFileSync(FIXTURE, join(elsewhere, "a.pdf"));
    app = await startFirst();
    await pageTook(app, 0);
    const listening = await app.probe("listenEvents", ["open-files"]);
    assert.deepEqual(listening, { ok: true, value: true });
    assert.equal(shownWindows().length, 1);
  });
  after(async () => {
    await app?.stop();
    files.remove();
  });

  test("hands its PDF paths, resolved against its own folder, to the running window and ends", async () => {
    const before = await events();
    await clearLog(app);
    const other = file(elsewhere, "other.txt");
    const result = await launch(app, ["a.pdf", FIXTURE, "./a.pdf", other, "gone.pdf"], elsewhere);
    assert.deepEqual({ code: result.code, signal: result.signal }, { code: 0, signal: null }, result.stderr);
    assert.equal(result.mostWindows, 1, "a second window appeared");
    assert.equal(await waitForEvents(before + 1), before + 1);
    const payloads = (await app.probe("heardEvents")).value.slice(-1);
    assert.deepEqual(payloads, [{ event: "open-files", payload: null }]);
    // The page answers the event by taking them.
    assert.deepEqual(await pageTook(app, 3), [join(elsewhere, "a.pdf"), FIXTURE, `${elsewhere}/./a.pdf`]);
    assert.deepEqual(await app.invoke("take_pending_files"), { ok: true, value: [] });
  });

  test("without PDF arguments it queues nothing and sends no event, yet ends with status 0", async () => {
    mkdirSync(join(elsewhere, "x.pdf"), { recursive: true });
    const before = await events();
    await clearLog(app);
    for (const args of [[], ["other.txt"], ["missing.pdf", "x.pdf", join(elsewhere, "other.txt")]]) {
      file(elsewhere, "other.txt");
      const result = await launch(app, args, elsewhere);
      assert.deepEqual(
        { code: result.code, signal: result.signal, mostWindows: result.mostWindows },
        { code: 0, signal: null, mostWindows: 1 },
        JSON.stringify(args),
      );
    }
    // Events keep their order: one PDF launch after them must bring exactly
    // one event, so none of the launches above sent any.
    const marker = await launch(app, ["a.pdf"], elsewhere);
    assert.equal(marker.code, 0);
    await waitForEvents(before + 1);
    await sleep(200);
    assert.equal(await events(), before + 1);
    assert.deepEqual(await pageTook(app, 1), [join(elsewhere, "a.pdf")]);
    assert.equal(shownWindows().length, 1);
  });

  test("launches in a row and at once are each handled once", async () => {
    const names = Array.from({ length: 10 }, (_, i) => `row ${i}.pdf`);
    for (const name of names) copyFileSync(FIXTURE, join(elsewhere, name));
    const before = await events();
    await clearLog(app);
    for (const name of names) {
      const result = await launch(app, [name], elsewhere);
      assert.deepEqual([result.code, result.mostWindows], [0, 1], name);
    }
    await waitForEvents(before + names.length);
    assert.deepEqual(await pageTook(app, names.length), names.map((name) => join(elsewhere, name)));
    await clearLog(app);

    const together = Array.from({ length: 5 }, (_, i) => `together ${i}.pdf`);
    for (const name of together) copyFileSync(FIXTURE, join(elsewhere, name));
    const results = await Promise.all(together.map((name) => launch(app, [name], elsewhere)));
    assert.deepEqual(results.map((r) => [r.code, r.mostWindows]), together.map(() => [0, 1]));
    await waitForEvents(before + names.length + together.length);
    await sleep(200);
    assert.equal(await events(), before + names.length + together.length);
    const taken = await pageTook(app, together.length);
    assert.deepEqual(taken.sort(), together.map((name) => join(elsewhere, name)).sort());
    assert.equal(shownWindows().length, 1);
  });

  test("restores a minimized window and gives it the focus, keeping it maximized", async () => {
    const [windowId] = shownWindows();
    assert.deepEqual(await app.invoke("window:is_maximized"), { ok: true, value: true });
    assert.equal(xdotool("windowminimize", "--sync", windowId).status, 0);
    await app.session.waitFor("() => window.leafwendHost.invoke('window:is_minimized', {})");
    await app.session.waitFor("() => window.leafwendHost.invoke('window:is_focused', {}).then((f) => !f)");

    const result = await launch(app, [], elsewhere);
    assert.deepEqual([result.code, result.mostWindows], [0, 1]);
    await app.session.waitFor("() => window.leafwendHost.invoke('window:is_minimized', {}).then((m) => !m)");
    await app.session.waitFor("() => window.leafwendHost.invoke('window:is_focused', {})");
    assert.deepEqual(await app.invoke("window:is_maximized"), { ok: true, value: true });
    assert.deepEqual(shownWindows(), [windowId]);
  });
});

describe("a second launch during the first one's start-up", () => {
  test("is queued for the page, not lost", async () => {
    assert.ok(process.env.DBUS_SESSION_BUS_ADDRESS, "needs the test display's session bus");
    await waitUntilNoInstance();
    const files = tempDir("leafwend-launch-");
    const data = tempDir("leafwend-data-");
    const pdf = file(files.path, "early.pdf");
    let app;
    try {
      const starting = startApp({ bus: true, dataHome: data.path, ready: "hook" });
      // The first instance owns the name well before its window and page are up.
      await pollUntil(busNameOwned, Boolean, 10000, 5);
      assert.equal(busNameOwned(), true);
      const second = await launch({ dataHome: data.path }, ["early.pdf"], files.path);
      app = await starting;
      assert.equal(second.code, 0, second.stderr);
      assert.deepEqual(await pageTook(app, 1), [pdf]);
    } finally {
      await app?.stop();
      await waitUntilNoInstance();
      files.remove();
      data.remove();
    }
  });
});
