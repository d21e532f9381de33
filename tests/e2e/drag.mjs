// A real drag from another window: the test tool build/test_drag_source offers
// files as text/uri-list, and xdotool presses, moves and releases the pointer.
import assert from "node:assert/strict";
import { spawn } from "node:child_process";
import { join } from "node:path";
import { pollUntil, ROOT } from "./harness.mjs";
import { sleep } from "./webdriver.mjs";
import { windowGeometry, xdotool } from "./x11.mjs";

// Shows the drag source at the top left, above the program's window, and
// runs `drag` with the point to press on.
export async function withDragSource(paths, drag) {
  const source = spawn(join(ROOT, "build/test_drag_source"), paths, { stdio: "ignore" });
  try {
    const find = () => xdotool("search", "--onlyvisible", "--name", "^leafwend-drag-source$").stdout.trim().split("\n")[0];
    const id = await pollUntil(find, Boolean, 5000);
    assert.ok(id, "the drag source did not appear");
    xdotool("windowmove", "--sync", id, 0, 0);
    xdotool("windowactivate", "--sync", id);
    xdotool("windowraise", id);
    await sleep(300);
    const { x, y, width, height } = windowGeometry(id);
    await drag([x + Math.floor(width / 2), y + Math.floor(height / 2)]);
  } finally {
    source.kill();
  }
}

/** Press at `from`, move in steps, wait for `hovering` (if given) while still held, release. */
export async function drag(from, steps, hovering) {
  xdotool("mousemove", ...from);
  await sleep(150);
  xdotool("mousedown", 1);
  for (const [x, y] of [[from[0] + 10, from[1] + 10], [from[0] + 30, from[1] + 30], ...steps]) {
    await sleep(150);
    xdotool("mousemove", x, y);
  }
  await sleep(300);
  if (hovering) await hovering();
  xdotool("mouseup", 1);
  // The source must live on until the drop is through.
  await sleep(500);
}

/** Drags `paths` from the source onto the middle of the program's window. */
export const dropOnWindow = (paths, hovering) =>
  withDragSource(paths, (from) => drag(from, [[300, 300], [700, 460], [720, 480]], hovering));
