// A small WebDriver client over plain HTTP for WebKitWebDriver.
import { spawn } from "node:child_process";
import { createServer } from "node:net";

export async function freePort() {
  return new Promise((resolve, reject) => {
    const server = createServer();
    server.listen(0, "127.0.0.1", () => {
      const { port } = server.address();
      server.close(() => resolve(port));
    });
    server.on("error", reject);
  });
}

export const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

async function request(base, method, path, body) {
  const response = await fetch(base + path, {
    method,
    headers: { "content-type": "application/json; charset=utf-8" },
    body: body === undefined ? undefined : JSON.stringify(body),
  });
  const data = await response.json();
  if (!response.ok) {
    const error = new Error(`${method} ${path}: ${data.value?.error}: ${data.value?.message}`);
    error.webdriver = data.value;
    throw error;
  }
  return data.value;
}

/** Starts WebKitWebDriver with the given environment (the program inherits it). */
export async function startDriver(env) {
  const port = await freePort();
  const child = spawn("WebKitWebDriver", [`--port=${port}`], { env, stdio: ["ignore", "ignore", "pipe"] });
  let stderr = "";
  child.stderr.on("data", (d) => (stderr += d));
  const base = `http://127.0.0.1:${port}`;
  for (let i = 0; i < 100; i++) {
    try {
      const status = await request(base, "GET", "/status");
      if (status) break;
    } catch {
      await sleep(50);
    }
  }
  return {
    base,
    stop() {
      child.kill("SIGTERM");
    },
    stderr: () => stderr,
  };
}

export class Session {
  constructor(base, id) {
    this.base = base;
    this.id = id;
  }

  static async create(driver, binary, args = []) {
    const value = await request(driver.base, "POST", "/session", {
      capabilities: { alwaysMatch: { "webkitgtk:browserOptions": { binary, args } } },
    });
    return new Session(driver.base, value.sessionId);
  }

  cmd(method, path, body) {
    return request(this.base, method, `/session/${this.id}${path}`, body);
  }

  /** Runs an async function body in the page; `done` is the last argument. */
  executeAsync(script, args = []) {
    return this.cmd("POST", "/execute/async", { script, args });
  }

  execute(script, args = []) {
    return this.cmd("POST", "/execute/sync", { script, args });
  }

  /** Awaits a promise-returning expression in the page; errors come back as {error}. */
  async evaluate(expression, args = []) {
    const result = await this.executeAsync(
      `const done = arguments[arguments.length - 1];
       const args = Array.prototype.slice.call(arguments, 0, -1);
       Promise.resolve().then(() => (${expression})(...args))
         .then((value) => done({ ok: true, value }), (error) => done({ ok: false, error: String(error && error.message !== undefined ? error.message : error) }));`,
      args,
    );
    return result;
  }

  async waitFor(expression, timeoutMs = 10000) {
    const deadline = Date.now() + timeoutMs;
    for (;;) {
      const result = await this.evaluate(expression);
      if (result.ok && result.value) return result.value;
      if (Date.now() > deadline) throw new Error(`timed out waiting for ${expression}: ${JSON.stringify(result)}`);
      await sleep(100);
    }
  }

  screenshot() {
    return this.cmd("GET", "/screenshot");
  }

  async close() {
    try {
      await request(this.base, "DELETE", `/session/${this.id}`);
    } catch {
      // the window may already be gone
    }
  }
}
