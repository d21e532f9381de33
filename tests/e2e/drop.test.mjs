// Files dragged from another program onto the window reach the page as
// events, and WebKit never handles the drop itself.
import assert from "node:assert/strict";
import { mkdirSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { after, before, describe, test } from "node:test";
import { drag, withDragSource } from "./drag.mjs";
import { startApp, tempDir } from "./harness.mjs";
import { sleep } from "./webdriver.mjs";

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
    await withDragSource([pdf, folder], (from) => drag(from, [[300, 300], [980, 580], [1000, 600]]));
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
    await withDragSource([pdf], (from) => drag(from, [[300, 300], [800, 500], [820, 520], [300, 300], from]));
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
