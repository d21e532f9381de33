// Driving the native GTK file chooser with real keys.
import assert from "node:assert/strict";
import { pollUntil } from "./harness.mjs";
import { sleep } from "./webdriver.mjs";
import { managedWindows, xdotool } from "./x11.mjs";

/** Top-level windows the window manager manages. */
export const windowCount = () => managedWindows().length;

/** Waits for a window beyond the shown count (the dialog), then types the xdotool steps into it. */
export async function typeIntoDialog(shown, keys) {
  await pollUntil(windowCount, (count) => count > shown, 5000);
  assert.ok(windowCount() > shown, "no dialog appeared");
  await sleep(500);
  for (const step of keys) {
    xdotool(...step);
    await sleep(250);
  }
}
