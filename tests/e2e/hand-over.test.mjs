// A second launch never hangs on a running instance that does not answer.
import assert from "node:assert/strict";
import { spawn, spawnSync } from "node:child_process";
import { test } from "node:test";
import { appEnv, BINARY, tempDir } from "./harness.mjs";
import { waitForMainWindow } from "./x11.mjs";

test("a second launch gives up on a stopped instance after the hand-over wait", async (t) => {
  if (!process.env.DBUS_SESSION_BUS_ADDRESS) return t.skip("needs the test display's session bus");
  const data = tempDir();
  const env = appEnv({ dataHome: data.path, bus: true });
  const first = spawn(BINARY, [], { env, stdio: "ignore" });
  try {
    const shown = await waitForMainWindow(first.pid);
    assert.ok(shown, "the first instance did not show its window");
    first.kill("SIGSTOP");
    const started = Date.now();
    const second = spawnSync(BINARY, ["a.pdf"], { env, timeout: 30000, cwd: data.path });
    const waited = Date.now() - started;
    assert.equal(second.status, 0, `${waited} ms: ${second.stderr}`);
    assert.ok(waited >= 9000 && waited < 20000, `waited ${waited} ms`);
  } finally {
    first.kill("SIGKILL");
    data.remove();
  }
});
