// Real X input through xdotool, and the program's windows as the window
// manager manages them, on the test display of scripts/display.sh.
import { spawnSync } from "node:child_process";
import { readlinkSync } from "node:fs";
import { APP_ID, pollUntil } from "./harness.mjs";
import { sleep } from "./webdriver.mjs";

export const xdotool = (...args) => spawnSync("xdotool", args.map(String), { encoding: "utf8" });

/** A property of a window as xprop prints it, e.g. `WM_CLASS(STRING) = "a", "b"`. */
export const xprop = (id, property) => spawnSync("xprop", ["-id", id, property], { encoding: "utf8" }).stdout.trim();

function exeOf(pid) {
  try {
    return readlinkSync(`/proc/${pid}/exe`);
  } catch {
    return null;
  }
}

/**
 * Every window the window manager manages, oldest first: id, process, WM_CLASS
 * class and that process's executable. GTK's own helper windows (override
 * redirect, some made and destroyed during start-up) are never among them.
 */
export function managedWindows() {
  const listed = spawnSync("wmctrl", ["-l", "-p", "-x"], { encoding: "utf8" }).stdout;
  return listed.split("\n").flatMap((line) => {
    // id, desktop, pid, name.class, then the host and the title
    const match = /^(0x[0-9a-f]+)\s+\S+\s+(\d+)\s+\S*?\.(\S+)\s/.exec(line);
    if (!match) return [];
    const pid = Number(match[2]);
    return [{ id: match[1], pid, className: match[3], exe: exeOf(pid) }];
  });
}

/** Managed windows of a WM_CLASS class (the program's by default). */
export const windowsOfClass = (className = APP_ID) => managedWindows().filter((w) => w.className === className);

/** The window's title (xdotool reads it as UTF-8 whatever the locale). */
export const windowTitle = (id) => xdotool("getwindowname", id).stdout.trim();

/** The program's main window, of one process if given: its window titled Leafwend (its file dialog has another title). */
export function mainWindowId(pid) {
  return windowsOfClass().find((w) => (pid === undefined || w.pid === pid) && /^Leafwend(?: — |$)/.test(windowTitle(w.id)))?.id;
}

/** Polls until the program shows its main window (of one process if given); undefined if it did not within `ms`. */
export const waitForMainWindow = (pid, ms = 10000) => pollUntil(() => mainWindowId(pid), Boolean, ms);

/** The first window of the class from the given executable, once there is one. */
export async function waitForWindow(className, exe, ms = 10000) {
  const find = () => windowsOfClass(className).find((w) => w.exe === exe);
  const found = await pollUntil(find, Boolean, ms);
  if (!found) throw new Error(`no window of class ${className} from ${exe}`);
  return found;
}

/** Polls until no window of the class is left; gives those still there. */
export const waitUntilNoWindow = (className = APP_ID, ms = 10000) =>
  pollUntil(() => windowsOfClass(className), (windows) => windows.length === 0, ms);

/** The window's title once it is `title`, or the last one seen when `ms` passed first. */
export const waitForTitle = (id, title, ms) => pollUntil(() => windowTitle(id), (shown) => shown === title, ms);

/** Position on the screen of the window's client area, and its size. */
export function windowGeometry(id) {
  const info = spawnSync("xwininfo", ["-id", id], { encoding: "utf8" }).stdout;
  const value = (label) => Number(new RegExp(`${label}:\\s+(-?\\d+)`).exec(info)?.[1]);
  return { x: value("Absolute upper-left X"), y: value("Absolute upper-left Y"), width: value("Width"), height: value("Height") };
}

/** Asks the window manager to close the window, as its close button does. */
export const closeWindow = (id) => spawnSync("wmctrl", ["-i", "-c", id]);

/** Gives the window the focus and presses the keys (xdotool names, e.g. "ctrl+o") into it. */
export function pressKeys(id, ...names) {
  xdotool("windowactivate", "--sync", id);
  xdotool("key", "--clearmodifiers", ...names);
}

/** Gives the window the focus and types the text into it, key by key. */
export function typeText(id, text, delay = 20) {
  xdotool("windowactivate", "--sync", id);
  xdotool("type", "--delay", delay, text);
}

/** Moves the real pointer to client coordinates of the window (the web view fills it). */
export const pointAt = (id, x, y) => xdotool("mousemove", "--window", id, Math.round(x), Math.round(y));

/** A real click at client coordinates of the window, after giving it the focus. */
export async function clickAt(id, x, y, pause = 100) {
  xdotool("windowactivate", "--sync", id);
  pointAt(id, x, y);
  await sleep(pause);
  xdotool("click", 1);
}
