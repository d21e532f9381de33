// Runs the real executable under the test display and drives it through
// WebKitWebDriver. The display (Xvfb + openbox) comes from scripts/test.sh.
import { spawnSync } from "node:child_process";
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join, resolve } from "node:path";
import { after, before } from "node:test";
import { Session, sleep, startDriver } from "./webdriver.mjs";

export const ROOT = resolve(import.meta.dirname, "../..");
export const BINARY = join(ROOT, "build/leafwend");
/** What BINARY becomes once it found no running instance: the process that shows the window. */
export const PROGRAM = join(ROOT, "build/program/leafwend");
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

/** Runs a command to its end and gives its output; throws with its error output if it failed. */
export function run(command, args, options = {}) {
  const result = spawnSync(command, args, { encoding: "utf8", maxBuffer: 64 * 1048576, ...options });
  if (result.error) throw result.error;
  if (result.status !== 0) throw new Error(`${command} failed (${result.status}): ${result.stderr}`);
  return result.stdout;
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

// How far start-up must be before startApp returns: the host object, the test
// hook (window.leafwendTest, see page/src/app/automation.ts), or the page's
// objects made by its start-up.
const HOST_READY = "document.readyState === 'complete' && !!window.leafwendHost";
const READY = {
  host: `() => ${HOST_READY}`,
  hook: `() => ${HOST_READY} && !!window.leafwendTest`,
  page: `() => ${HOST_READY} && !!window.leafwendTest && !!window.leafwendTest.page()`,
};

/** Runs a page probe, window.leafwendTest.probes[name](...args); answers as Session.evaluate does. */
export const probe = (session, name, ...args) =>
  session.evaluate("(name, args) => window.leafwendTest.probes[name](...args)", [name, args]);

/** Polls a probe until `accept(value)` holds and gives that value; throws with the last answer after `timeoutMs`. */
export async function waitForProbe(session, name, accept, { args = [], timeoutMs = 10000 } = {}) {
  const answer = await pollUntil(() => probe(session, name, ...args), (a) => a.ok && accept(a.value), timeoutMs, 100);
  if (answer.ok && accept(answer.value)) return answer.value;
  throw new Error(`timed out waiting for the ${name} probe: ${JSON.stringify(answer)}`);
}

/**
 * Starts the program with its own data folder and waits until it is `ready`
 * ("host", "hook" or "page"; see READY). Returns the session and a stop() that
 * ends it. `env` adds to the environment; `binary` is another executable than
 * the build's, such as an installed one; `scriptTimeout` (ms) lets page
 * scripts run longer than WebDriver's own 30 s.
 */
export async function startApp({
  args = [], env = {}, dataHome, bus = false, binary = BINARY, scriptTimeout, ready = "host", readyTimeout = 30000,
} = {}) {
  const data = dataHome ? null : tempDir("leafwend-data-");
  const driver = await startDriver(appEnv({ env, dataHome: dataHome ?? data.path, bus }));
  let session;
  try {
    session = await Session.create(driver, binary, args);
    if (scriptTimeout) await session.cmd("POST", "/timeouts", { script: scriptTimeout });
    await session.waitFor(READY[ready], readyTimeout);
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
    probe: (name, ...args) => probe(session, name, ...args),
    waitForProbe: (name, accept, options) => waitForProbe(session, name, accept, options),
    async stop() {
      await session.close();
      driver.stop();
      data?.remove();
    },
  };
}

/**
 * The program for the tests of the enclosing describe: started before them
 * (see startApp for the options) and stopped after them. Its fields are there
 * once the tests run.
 */
export function appForTests(options) {
  const app = {
    /** Stops the program and starts it again the same way. */
    async restart() {
      await app.stop();
      Object.assign(app, await startApp(options));
    },
  };
  before(async () => Object.assign(app, await startApp(options)));
  after(async () => app.stop?.());
  return app;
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
