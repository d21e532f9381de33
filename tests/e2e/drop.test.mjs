// Files dragged from another program onto the window reach the page as
// events, and WebKit never handles the drop itself.
import assert from "node:assert/strict";
import { spawn, spawnSync } from "node:child_process";
import { mkdirSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { after, before, describe, test } from "node:test";
import { ROOT, startApp, tempDir } from "./harness.mjs";
import { sleep } from "./webdriver.mjs";

const xdotool = (...args) => spawnSync("xdotool", args.map(String), { encoding: "utf8" });

async function withDragSource(paths, drag) {
  const source = spawn(join(ROOT, "build/test_drag_source"), paths, { stdio: "ignore" });
  try {
    let shown = false;
    for (let i = 0; i < 100 && !shown; i++) {
      await sleep(50);
      shown = xdotool("search", "--onlyvisible", "--name", "^leafwend-drag-source$").status === 0;
    }
    assert.ok(shown, "the drag source did not appear");
    await sleep(300);
    await drag();
  } finally {
    source.kill();
  }
}

// Press on the source window (top left), move in steps, release at `to`.
async function dragTo(to) {
  xdotool("mousemove", 60, 60);
  await sleep(100);
  xdotool("mousedown", 1);
  for (const [x, y] of [[80, 80], [120, 120], [300, 300], [to[0] - 20, to[1] - 20], to]) {
    await sleep(120);
    xdotool("mousemove", x, y);
  }
  await sleep(300);
  xdotool("mouseup", 1);
}

describe("dropping files on the window", () => {
  let app;
  let files;
  before(async () => {
    files = tempDir();
    app = await startApp();
    await app.session.evaluate(`() => {
      window.__drops = [];
      return Promise.all(['drag-enter', 'drag-over', 'drag-drop', 'drag-leave'].map((name) =>
        window.leafwendHost.listen(name, (e) => window.__drops.push(e)))).then(() => true);
    }`);
  });
  after(async () => {
    await app?.stop();
    files?.remove();
  });

  test("a drop delivers the dropped paths and the page stays", async () => {
    const pdf = join(files.path, "책 하나.pdf");
    writeFileSync(pdf, "%PDF-1.4\n");
    const folder = join(files.path, "shelf");
    mkdirSync(folder);
    await app.session.evaluate("() => { window.__drops.length = 0; return true; }");
    await withDragSource([pdf, folder], () => dragTo([1000, 600]));
    const events = await app.session.waitFor(
      "() => window.__drops.some((e) => e.event === 'drag-drop') && window.__drops",
    );
    const names = events.map((e) => e.event);
    assert.equal(names[0], "drag-enter");
    assert.ok(names.includes("drag-over"));
    assert.equal(names.at(-1), "drag-drop");
    const drop = events.at(-1).payload;
    assert.deepEqual(drop.paths, [pdf, folder]);
    assert.ok(drop.position.x > 900 && drop.position.y > 500, JSON.stringify(drop.position));
    assert.equal((await app.session.evaluate("() => location.href")).value, "leafwend://app/index.html");
  });

  test("a drag that leaves again ends with a leave and no drop", async () => {
    const pdf = join(files.path, "b.pdf");
    writeFileSync(pdf, "%PDF-1.4\n");
    await app.session.evaluate("() => { window.__drops.length = 0; return true; }");
    await withDragSource([pdf], async () => {
      xdotool("mousemove", 60, 60);
      await sleep(100);
      xdotool("mousedown", 1);
      for (const [x, y] of [[80, 80], [300, 300], [800, 500], [820, 520], [300, 300], [100, 100], [60, 60]]) {
        await sleep(150);
        xdotool("mousemove", x, y);
      }
      await sleep(300);
      xdotool("mouseup", 1);
    });
    const events = await app.session.waitFor(
      "() => window.__drops.some((e) => e.event === 'drag-leave') && window.__drops",
    );
    await sleep(300);
    const names = (await app.session.evaluate("() => window.__drops.map((e) => e.event)")).value;
    assert.equal(names[0], "drag-enter");
    assert.ok(!names.includes("drag-drop"), names.join(", "));
    assert.equal(events.find((e) => e.event === "drag-leave").payload, null);
  });
});
