// Driving the native GTK file chooser with real keys.
import assert from "node:assert/strict";
import { spawnSync } from "node:child_process";
import { sleep } from "./webdriver.mjs";

/** Top-level windows the window manager lists. */
export const windowCount = () => spawnSync("wmctrl", ["-l"], { encoding: "utf8" }).stdout.trim().split("\n").length;

/** Waits for a window beyond the shown count (the dialog), then types the xdotool steps into it. */
export async function typeIntoDialog(shown, keys) {
  for (let i = 0; i < 100 && windowCount() <= shown; i++) await sleep(50);
  assert.ok(windowCount() > shown, "no dialog appeared");
  await sleep(500);
  for (const step of keys) {
    spawnSync("xdotool", step);
    await sleep(250);
  }
}
