// The host spine through the real executable: page serving, the command
// channel, permissions, exit statuses.
import assert from "node:assert/strict";
import { spawn, spawnSync } from "node:child_process";
import { mkdirSync, readFileSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { after, describe, test } from "node:test";
import { APP_ID, appEnv, appForTests, BINARY, pollUntil, startApp, tempDir } from "./harness.mjs";
import { sleep } from "./webdriver.mjs";
import { closeWindow, mainWindowId, waitForMainWindow, windowsOfClass, xdotool } from "./x11.mjs";

describe("host spine", () => {
  const files = tempDir();
  const app = appForTests();
  after(() => files.remove());

  test("the page comes from the executable under its security policy", async () => {
    const s = app.session;
    assert.deepEqual(await s.evaluate("() => location.href"), { ok: true, value: "leafwend://app/index.html" });
    const csp = await s.evaluate("() => fetch('/index.html').then((r) => r.headers.get('content-security-policy'))");
    assert.equal(csp.ok, true);
    assert.match(csp.value, /^default-src 'self'; script-src 'self' 'wasm-unsafe-eval';/);
    assert.match(csp.value, /connect-src 'self' ipc: leafwend-ipc:\/\/localhost$/);
    // Unknown paths answer the document itself.
    const fallback = await s.evaluate("() => fetch('/no/such/page').then((r) => r.text())");
    assert.match(fallback.value, /<html lang="ko">/);
    const inline = await s.evaluate(`() => new Promise((resolve) => {
      const script = document.createElement('script');
      script.textContent = 'window.__inlineRan = true';
      document.head.append(script);
      setTimeout(() => resolve(window.__inlineRan === true), 50);
    })`);
    assert.deepEqual(inline, { ok: true, value: false });
    const evaluated = await s.evaluate("() => { try { return eval('1 + 1'); } catch (e) { return e.name; } }");
    assert.deepEqual(evaluated, { ok: true, value: "EvalError" });
  });

  test("file_info and read_range answer for a real file", async () => {
    const size = 6 * 1024 * 1024 + 123;
    const bytes = Buffer.alloc(size);
    for (let i = 0; i < size; i++) bytes[i] = (i * 31 + (i >> 11)) & 0xff;
    const path = join(files.path, "book.pdf");
    writeFileSync(path, bytes);
    const sum = (b) => b.reduce((acc, x, i) => (acc + x * ((i % 251) + 1)) % 1000000007, 0);

    const info = await app.invoke("file_info", { path });
    assert.equal(info.ok, true);
    assert.equal(info.value.size, size);
    assert.ok(Number.isInteger(info.value.modifiedMs) && info.value.modifiedMs > 0);

    const read = await app.session.evaluate(
      `(path) => window.leafwendHost.invoke('read_range', { path, offset: 0, length: 8388608 }).then((buffer) => {
        const b = new Uint8Array(buffer);
        let acc = 0;
        for (let i = 0; i < b.length; i++) acc = (acc + b[i] * ((i % 251) + 1)) % 1000000007;
        return { kind: Object.prototype.toString.call(buffer), length: b.length, sum: acc };
      })`,
      [path],
    );
    assert.deepEqual(read, { ok: true, value: { kind: "[object ArrayBuffer]", length: size, sum: sum(bytes) } });

    const tail = await app.session.evaluate(
      "(path, offset) => window.leafwendHost.invoke('read_range', { path, offset, length: 500 }).then((b) => Array.from(new Uint8Array(b)))",
      [path, size - 100],
    );
    assert.deepEqual(tail.value, Array.from(bytes.subarray(size - 100)));

    const missing = await app.invoke("read_range", { path: join(files.path, "gone.pdf"), offset: 0, length: 0 });
    assert.deepEqual(missing, { ok: false, error: "No such file or directory (os error 2)" });
    const folder = await app.invoke("file_info", { path: files.path });
    assert.deepEqual(folder, { ok: false, error: `파일이 아닙니다: ${files.path}` });
  });

  test("list_pdfs answers the PDFs of a folder tree through the channel", async () => {
    const root = join(files.path, "서가");
    for (const [dir, name] of [["", "b.PDF"], ["", "a.pdf"], ["", "notes.txt"], ["sub", "c.pdf"], [".hidden", "d.pdf"]]) {
      mkdirSync(join(root, dir), { recursive: true });
      writeFileSync(join(root, dir, name), "%PDF-1.4\n");
    }
    assert.deepEqual(await app.invoke("list_pdfs", { directory: root }), {
      ok: true,
      value: [join(root, "a.pdf"), join(root, "b.PDF"), join(root, "sub/c.pdf")],
    });
    const file = join(root, "a.pdf");
    assert.deepEqual(await app.invoke("list_pdfs", { directory: file }), { ok: false, error: `폴더가 아닙니다: ${file}` });
  });

  test("two range reads at once both complete", async () => {
    const path = join(files.path, "two.pdf");
    writeFileSync(path, Buffer.from("0123456789"));
    const both = await app.session.evaluate(
      `(path) => Promise.all([
        window.leafwendHost.invoke('read_range', { path, offset: 0, length: 4 }),
        window.leafwendHost.invoke('read_range', { path, offset: 6, length: 4 }),
      ]).then((parts) => parts.map((b) => new TextDecoder().decode(b)))`,
      [path],
    );
    assert.deepEqual(both, { ok: true, value: ["0123", "6789"] });
  });

  test("answers and bodies of megabytes cross whole while small calls pass between them", async () => {
    const size = 6 * 1024 * 1024;
    const bytes = Buffer.alloc(size);
    for (let i = 0; i < size; i++) bytes[i] = (i * 13 + (i >> 9)) & 0xff;
    const path = join(files.path, "large.pdf");
    writeFileSync(path, bytes);
    const sum = (b) => b.reduce((acc, x, i) => (acc + x * ((i % 251) + 1)) % 1000000007, 0);
    const answer = await app.session.evaluate(`async (path, size) => {
      const host = window.leafwendHost;
      const sum = (b) => { let acc = 0; for (let i = 0; i < b.length; i++) acc = (acc + b[i] * ((i % 251) + 1)) % 1000000007; return acc; };
      const ranges = [];
      for (let offset = size - 1; offset > 0; offset -= 65536) ranges.push({ offset: Math.max(0, offset - 65535), length: 65535 });
      const body = new Uint8Array(3 * 1024 * 1024 + 17);
      for (let i = 0; i < body.length; i++) body[i] = (i * 5 + (i >> 12)) & 0xff;
      const key = '5a5a5a5a5a5a5a5a';
      const [read, infos, saved] = await Promise.all([
        host.invoke('read_ranges', { path, ranges }),
        Promise.all(Array.from({ length: 20 }, () => host.invoke('file_info', { path }).then((i) => i.size))),
        host.invoke('cover_save', body, { headers: { 'X-Cover-Key': key } }),
      ]);
      const loaded = new Uint8Array(await host.invoke('cover_load', { key }));
      const joined = new Uint8Array(read);
      return {
        readLength: joined.length, first: ranges[0].offset, firstSum: sum(joined.subarray(0, 65535)),
        infos: new Set(infos).size === 1 ? infos[0] : infos, saved,
        coverSame: loaded.length === body.length && sum(loaded) === sum(body),
      };
    }`, [path, size]);
    const first = size - 1 - 65535;
    assert.deepEqual(answer, {
      ok: true,
      value: {
        readLength: Math.ceil((size - 1) / 65536) * 65535, first, firstSum: sum(bytes.subarray(first, first + 65535)),
        infos: size, saved: null, coverSame: true,
      },
    });
  });

  test("wrong names, bad arguments and refused operations", async () => {
    const table = [
      ["File_info", { path: "/" }, "command File_info not found"],
      ["file_info", {}, "invalid args `path` for command `file_info`: command file_info missing required key path"],
      ["file_info", { path: 3 }, "invalid args `path` for command `file_info`: expected a string"],
      ["read_range", { path: "/nonexistent", offset: -1, length: 1 },
        "invalid args `offset` for command `read_range`: expected a non-negative integer"],
      ["read_range", { path: "/nonexistent", offset: 0, length: 1.5 },
        "invalid args `length` for command `read_range`: expected a non-negative integer"],
      ["dialog:save", {}, "dialog:save not allowed"],
      ["dialog:message", { message: "hi" }, "dialog:message not allowed"],
      ["window:set_size", { width: 10, height: 10 }, "window:set_size not allowed"],
      ["opener:open_url", { url: "https://example.com/" }, "opener:open_url not allowed: https://example.com/"],
      ["opener:open_url", { url: "file:///etc/passwd" }, "opener:open_url not allowed: file:///etc/passwd"],
    ];
    for (const [name, args, error] of table) {
      assert.deepEqual(await app.invoke(name, args), { ok: false, error }, name);
    }
  });

  test("covers: saved bytes load back, the key rule holds, the caller's bytes stay transferable", async () => {
    const key = "e71fa2190541574b";
    const answer = await app.session.evaluate(`async (key) => {
      const host = window.leafwendHost;
      const bytes = new Uint8Array(70000);
      for (let i = 0; i < bytes.length; i++) bytes[i] = (i * 7 + (i >> 8)) & 0xff;
      const before = await host.invoke('cover_load', { key }).then((b) => [Object.prototype.toString.call(b), b.byteLength]);
      const saved = await host.invoke('cover_save', bytes, { headers: { 'X-Cover-Key': key } });
      const loaded = new Uint8Array(await host.invoke('cover_load', { key }));
      const same = loaded.length === bytes.length && loaded.every((x, i) => x === bytes[i]);
      structuredClone(bytes.buffer, { transfer: [bytes.buffer] });
      const errors = await Promise.all([
        host.invoke('cover_load', { key: '../../x' }),
        host.invoke('cover_load', { key: key.toUpperCase().slice(0, 7) }),
        host.invoke('cover_save', new Uint8Array([1]), { headers: { 'x-cover-key': '..' } }),
        host.invoke('cover_save', new Uint8Array([1])),
        host.invoke('cover_save', { key }, { headers: { 'x-cover-key': key } }),
      ].map((p) => p.then(() => 'answered', (e) => e)));
      return { before, saved, same, transferred: bytes.byteLength, errors };
    }`, [key]);
    assert.deepEqual(answer, {
      ok: true,
      value: {
        before: ["[object ArrayBuffer]", 0],
        saved: null,
        same: true,
        transferred: 0,
        errors: ["잘못된 표지 키", "잘못된 표지 키", "잘못된 표지 키", "잘못된 표지 키", "표지 데이터가 없습니다"],
      },
    });
    assert.equal(readFileSync(join(app.dataHome, APP_ID, "covers", `${key}.jpg`)).length, 70000);
  });

  test("granted platform operations answer", async () => {
    assert.deepEqual(await app.invoke("app:version"), { ok: true, value: "1.0.0" });
    assert.deepEqual(await app.invoke("window:title"), { ok: true, value: "Leafwend" });
    assert.deepEqual(await app.invoke("window:is_fullscreen"), { ok: true, value: false });
    assert.deepEqual(await app.invoke("window:set_title", { title: "책 — Leafwend" }), { ok: true, value: null });
    assert.deepEqual(await app.invoke("window:title"), { ok: true, value: "책 — Leafwend" });
    await app.invoke("window:set_title", { title: "Leafwend" });
  });

  test("the window starts maximized, un-maximizes to 1440 x 920 and keeps its minimum size", async () => {
    const s = app.session;
    assert.deepEqual(await app.invoke("window:is_maximized"), { ok: true, value: true });
    await app.invoke("window:toggle_maximize");
    assert.deepEqual(await s.waitFor("() => innerWidth === 1440 && [innerWidth, innerHeight]"), [1440, 920]);
    xdotool("windowsize", mainWindowId(), 600, 400);
    await sleep(500);
    assert.deepEqual((await s.evaluate("() => [innerWidth, innerHeight]")).value, [820, 560]);
    await app.invoke("window:toggle_maximize");
    await s.waitFor("() => innerWidth > 1440");
  });

  test("Ctrl with the wheel, plus or minus reaches the page and does not zoom it", async () => {
    const s = app.session;
    await s.evaluate(`() => {
      window.__inputs = [];
      const note = (e) => window.__inputs.push(e.type + (e.ctrlKey ? '+ctrl' : ''));
      addEventListener('wheel', note, { passive: true });
      addEventListener('keydown', note);
      return true;
    }`);
    const before = (await s.evaluate("() => [devicePixelRatio, innerWidth, visualViewport.scale]")).value;
    const win = mainWindowId();
    // Real input (XTEST) into the focused window, as a user's would arrive.
    xdotool("windowactivate", "--sync", win, "mousemove", "--window", win, 400, 400);
    xdotool("keydown", "ctrl", "click", 4, "key", "ctrl+plus", "ctrl+minus", "keyup", "ctrl");
    const inputs = await s.waitFor("() => window.__inputs.some((t) => t === 'wheel+ctrl') && window.__inputs");
    assert.ok(inputs.includes("wheel+ctrl"), inputs.join(", "));
    await sleep(300);
    assert.deepEqual((await s.evaluate("() => [devicePixelRatio, innerWidth, visualViewport.scale]")).value, before);
  });

  test("no other document gets the host object or even loads", async () => {
    const frames = await app.session.evaluate(`() => new Promise((resolve) => {
      const frame = document.createElement('iframe');
      frame.src = 'data:text/html,<p>x</p>';
      document.body.append(frame);
      setTimeout(() => {
        let seen;
        try {
          seen = { href: frame.contentWindow.location.href, host: typeof frame.contentWindow.leafwendHost };
        } catch {
          seen = 'cross-origin';
        }
        frame.remove();
        resolve({ top: typeof window.leafwendHost, frame: seen });
      }, 500);
    })`);
    assert.deepEqual(frames, { ok: true, value: { top: "object", frame: { href: "about:blank", host: "undefined" } } });
  });
});

describe("close handshake", () => {
  test("the page hears the close request and then destroys the window itself", async () => {
    const app = await startApp({ ready: "page" });
    const windows = () => windowsOfClass().map((w) => w.id).join("\n");
    try {
      assert.notEqual(windows(), "");
      closeWindow(mainWindowId());
      await pollUntil(windows, (shown) => shown === "", 5000, 100);
      assert.equal(windows(), "", "the page did not let the window go");
    } finally {
      await app.stop();
    }
  });
});

describe("process", () => {
  test("closing the window ends the process with status 0", async () => {
    const data = tempDir();
    const child = spawn(BINARY, [], { env: appEnv({ dataHome: data.path }), stdio: "ignore" });
    const exited = new Promise((resolve) => child.on("exit", (code, signal) => resolve({ code, signal })));
    try {
      const found = await waitForMainWindow(child.pid);
      assert.ok(found, "the window did not appear");
      await sleep(500);
      closeWindow(found);
      const result = await Promise.race([exited, sleep(10000).then(() => "timeout")]);
      assert.deepEqual(result, { code: 0, signal: null });
    } finally {
      child.kill("SIGKILL");
      data.remove();
    }
  });

  test("a crashed page is loaded again and its calls reach the host over a new link", async () => {
    const data = tempDir();
    const child = spawn(BINARY, [], {
      env: appEnv({ dataHome: data.path, env: { LEAFWEND_START_LOG: "1" } }),
      stdio: ["ignore", "ignore", "pipe"],
    });
    let log = "";
    child.stderr.on("data", (chunk) => (log += chunk));
    // The host's steps after the n-th link it handed out.
    const afterLink = (n) => log.split(/^leafwend-start link /m).slice(n).join("\n");
    const webProcess = () =>
      spawnSync("ps", ["-o", "pid=,comm=", "--ppid", String(child.pid)], { encoding: "utf8" })
        .stdout.split("\n").map((l) => l.trim().split(/\s+/)).find(([, name]) => name?.startsWith("WebKitWebProc"))?.[0];
    try {
      const first = await pollUntil(webProcess, Boolean, 10000, 100);
      assert.ok(first, "no web process");
      await pollUntil(() => afterLink(1), (steps) => steps.includes("answer:load_library"), 20000, 100);
      process.kill(Number(first), "SIGKILL");
      const next = await pollUntil(webProcess, (pid) => pid && pid !== first, 5000, 100);
      assert.ok(next && next !== first, "the page was not loaded again");
      assert.equal(child.exitCode, null, "the program ended");
      await pollUntil(() => afterLink(2), (steps) => steps.includes("answer:load_library"), 20000, 100);
      assert.match(afterLink(2), /call:load_library[\s\S]*answer:load_library/, "the loaded page's first call");
    } finally {
      child.kill("SIGKILL");
      data.remove();
    }
  });

  test("without a display start-up fails with status 101 and the message", () => {
    const env = { ...process.env };
    delete env.DISPLAY;
    delete env.WAYLAND_DISPLAY;
    const result = spawnSync(BINARY, [], { env, encoding: "utf8", timeout: 20000 });
    assert.equal(result.status, 101);
    assert.match(result.stderr, /^Leafwend 데스크톱을 시작하지 못했습니다: /);
  });
});
