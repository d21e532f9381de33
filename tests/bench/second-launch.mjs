// Second-launch hand-over: from the moment a second process is started with a
// PDF path to the running page's open-files event, and to that process's end.
// Runs on the test display's session bus. Prints figures; asserts nothing.
import { spawn } from "node:child_process";
import { copyFileSync, realpathSync } from "node:fs";
import { join } from "node:path";
import { appEnv, BINARY, CORPUS, startApp, tempDir } from "../e2e/harness.mjs";
import { sleep } from "../e2e/webdriver.mjs";
import { percentile } from "./figures.mjs";

const RUNS = 20;

if (!process.env.DBUS_SESSION_BUS_ADDRESS) throw new Error("needs the test display's session bus");

const row = (label, xs) =>
  console.log(
    `  ${label.padEnd(36)} median ${percentile(xs, 50).toFixed(0).padStart(5)}   min ${Math.min(...xs).toFixed(0).padStart(5)}   max ${Math.max(...xs).toFixed(0).padStart(5)}`,
  );

const folder = tempDir("leafwend-bench-launch-");
const cwd = realpathSync(folder.path);
copyFileSync(join(CORPUS, "empty.pdf"), join(cwd, "a.pdf"));
const app = await startApp({ bus: true });
try {
  await app.invoke("take_pending_files");
  // Both clocks are the system's wall clock, in milliseconds.
  await app.probe("listenEvents", ["open-files"]);

  const toEvent = [];
  const toExit = [];
  for (let run = 0; run < RUNS; run++) {
    const started = Date.now();
    const child = spawn(BINARY, ["a.pdf"], { cwd, env: appEnv({ dataHome: app.dataHome, bus: true }), stdio: "ignore" });
    const code = await new Promise((resolve) => child.on("exit", resolve));
    toExit.push(Date.now() - started);
    if (code !== 0) throw new Error(`second launch ended with status ${code}`);
    const heardAt = await app.waitForProbe("heardAt", (times) => times.length > run);
    toEvent.push(heardAt[run] - started);
    // The page takes the handed-over path itself and opens the book.
    await app.waitForProbe("readerState", (state) => state?.path === join(cwd, "a.pdf"));
    await sleep(100);
  }
  console.log(`second launch, ms (${RUNS} launches one after another)`);
  row("start to the page's open-files", toEvent);
  row("start to the second process's end", toExit);
} finally {
  await app.stop();
  folder.remove();
}
