// Runs the real executable under the test display and drives it through
// WebKitWebDriver. The display (Xvfb + openbox) comes from scripts/test.sh.
import { spawnSync } from "node:child_process";
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join, resolve } from "node:path";
import { Session, sleep, startDriver } from "./webdriver.mjs";

export const ROOT = resolve(import.meta.dirname, "../..");
export const BINARY = join(ROOT, "build/leafwend");
export const CORPUS = resolve(ROOT, "../shared/corpus");
export const APP_ID = "app.leafwend.Desktop";

export function tempDir(prefix = "leafwend-e2e-") {
  const path = mkdtempSync(join(tmpdir(), prefix));
  return { path, remove: () => rmSync(path, { recursive: true, force: true }) };
}

/**
 * The environment of one program run: its own data folder and, unless a test
 * wants the single-instance guard, no session bus, so that a run still ending
 * cannot take the next one's launch as a second launch.
 */
export function appEnv({ env = {}, dataHome, bus = false } = {}) {
  const result = { ...process.env, XDG_DATA_HOME: dataHome, ...env };
  if (!bus) delete result.DBUS_SESSION_BUS_ADDRESS;
  return result;
}

/** Polls `read` until `done(value)` holds or `ms` passed; gives the last value read. */
export async function pollUntil(read, done, ms, every = 50) {
  const deadline = Date.now() + ms;
  for (;;) {
    const value = await read();
    if (done(value) || Date.now() >= deadline) return value;
    await sleep(every);
  }
}

/**
 * Starts the program with its own data folder. Returns the session and a
 * stop() that ends it. `env` adds to the environment; `binary` is another
 * executable than the build's, such as an installed one.
 */
export async function startApp({ args = [], env = {}, dataHome, bus = false, binary = BINARY } = {}) {
  const data = dataHome ? null : tempDir("leafwend-data-");
  const driver = await startDriver(appEnv({ env, dataHome: dataHome ?? data.path, bus }));
  let session;
  try {
    session = await Session.create(driver, binary, args);
    await session.waitFor("() => document.readyState === 'complete' && !!window.leafwendHost");
  } catch (error) {
    driver.stop();
    data?.remove();
    throw new Error(`${error.message}\n${driver.stderr()}`);
  }
  return {
    session,
    dataHome: dataHome ?? data.path,
    invoke: (name, args, options) =>
      session.evaluate("(n, a, o) => window.leafwendHost.invoke(n, a, o)", [name, args ?? {}, options ?? {}]),
    async stop() {
      await session.close();
      driver.stop();
      data?.remove();
    },
  };
}

/** Whether a process holds the application's name on the session bus. */
export function busNameOwned() {
  const result = spawnSync(
    "dbus-send",
    ["--session", "--print-reply", "--dest=org.freedesktop.DBus", "/org/freedesktop/DBus",
      "org.freedesktop.DBus.NameHasOwner", `string:${APP_ID}`],
    { encoding: "utf8" },
  );
  if (result.status !== 0) throw new Error(`dbus-send failed: ${result.stderr}`);
  return /boolean true/.test(result.stdout);
}

/** A run still ending would take the next start as its second launch. */
export async function waitUntilNoInstance() {
  if (await pollUntil(busNameOwned, (owned) => !owned, 10000)) throw new Error("an earlier instance still holds the application name");
}
