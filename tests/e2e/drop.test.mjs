// Files dragged from another program onto the window reach the page as
// events, and WebKit never handles the drop itself.
import assert from "node:assert/strict";
import { mkdirSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { after, before, describe, test } from "node:test";
import { drag, withDragSource } from "./drag.mjs";
import { appForTests, tempDir } from "./harness.mjs";
import { sleep } from "./webdriver.mjs";
import { waitForMainWindow } from "./x11.mjs";

describe("dropping files on the window", () => {
  const files = tempDir();
  const app = appForTests({ ready: "page" });
  before(async () => {
    // A drag before the window is on screen meets nothing: the page is up before the window is shown.
    assert.ok(await waitForMainWindow(), "the window did not appear");
    await app.probe("listenEvents", ["drag-enter", "drag-over", "drag-drop", "drag-leave"]);
  });
  after(() => files.remove());

  /** The drag events heard since the last forgetHeard, once one of them is `last`. */
  const heardUntil = (last) => app.waitForProbe("heardEvents", (events) => events.some((e) => e.event === last));

  test("a drop delivers the dropped paths and the page stays", async () => {
    const pdf = join(files.path, "책 하나.pdf");
    writeFileSync(pdf, "%PDF-1.4\n");
    const folder = join(files.path, "shelf");
    mkdirSync(folder);
    await app.probe("forgetHeard");
    await withDragSource([pdf, folder], (from) => drag(from, [[300, 300], [980, 580], [1000, 600]]));
    const events = await heardUntil("drag-drop");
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
    await app.probe("forgetHeard");
    await withDragSource([pdf], (from) => drag(from, [[300, 300], [800, 500], [820, 520], [300, 300], from]));
    const events = await heardUntil("drag-leave");
    await sleep(300);
    const names = (await app.probe("heardEvents")).value.map((e) => e.event);
    assert.equal(names[0], "drag-enter");
    assert.ok(!names.includes("drag-drop"), names.join(", "));
    assert.equal(events.find((e) => e.event === "drag-leave").payload, null);
  });
});
