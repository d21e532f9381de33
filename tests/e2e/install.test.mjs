// The installed program: `cmake --install` into a temporary DESTDIR, its
// desktop entry as the desktop's MIME lookup and xdg-open see it, and the
// installed executable started from there with a book.
import assert from "node:assert/strict";
import { spawn, spawnSync } from "node:child_process";
import { accessSync, constants, copyFileSync, existsSync, mkdirSync, readdirSync, readFileSync } from "node:fs";
import { basename, join } from "node:path";
import { after, before, describe, test } from "node:test";
import { APP_ID, CORPUS, pollUntil, ROOT, startApp, tempDir, waitUntilNoInstance } from "./harness.mjs";
import { sleep } from "./webdriver.mjs";
import { waitForTitle, waitForWindow, waitUntilNoWindow, windowsOfClass, xprop } from "./x11.mjs";

const product = JSON.parse(readFileSync(join(ROOT, "product.json"), "utf8"));
const ICON_SIZES = [16, 24, 32, 48, 64, 128, 256, 512];

/** The [Desktop Entry] group of a desktop file as a key → value map. */
function desktopEntry(path) {
  const entry = new Map();
  let inGroup = false;
  for (const line of readFileSync(path, "utf8").split("\n")) {
    if (line.startsWith("[")) inGroup = line === "[Desktop Entry]";
    else if (inGroup && line.includes("=")) entry.set(line.slice(0, line.indexOf("=")), line.slice(line.indexOf("=") + 1));
  }
  return entry;
}

function pngSize(path) {
  const bytes = readFileSync(path);
  assert.equal(bytes.subarray(1, 4).toString("latin1"), "PNG", path);
  return [bytes.readUInt32BE(16), bytes.readUInt32BE(20)];
}

function run(command, args, options = {}) {
  const result = spawnSync(command, args, { encoding: "utf8", ...options });
  assert.equal(result.status, 0, `${command} ${args.join(" ")}: ${result.stderr}`);
  return result.stdout;
}

/** The package that installed a library; with merged /usr, dpkg knows it under /lib or /usr/lib. */
function owningPackage(path) {
  const other = path.startsWith("/usr/") ? path.slice(4) : `/usr${path}`;
  for (const candidate of [path, other]) {
    const found = spawnSync("dpkg", ["-S", candidate], { encoding: "utf8" });
    if (found.status === 0) return found.stdout.split(":")[0];
  }
  assert.fail(`no package holds ${path}`);
}

/** An environment in which only the given folders hold desktop entries, as no desktop session. */
function desktopEnv({ dataHome, dataDirs, prefix }) {
  const env = { ...process.env, XDG_DATA_HOME: dataHome, XDG_DATA_DIRS: dataDirs };
  for (const name of ["XDG_CURRENT_DESKTOP", "DESKTOP_SESSION", "KDE_FULL_SESSION", "GNOME_DESKTOP_SESSION_ID", "BROWSER"])
    delete env[name];
  if (prefix) env.PATH = `${join(prefix, "bin")}:${env.PATH}`;
  return env;
}

describe("installed with cmake --install", () => {
  const dest = tempDir("leafwend-install-");
  const prefix = join(dest.path, "usr");
  const exe = join(prefix, "bin/leafwend");
  const program = join(prefix, "lib/leafwend/program/leafwend");
  const entryPath = join(prefix, "share/applications", `${APP_ID}.desktop`);

  before(() => {
    run("cmake", ["--install", join(ROOT, "build"), "--prefix", "/usr"], { env: { ...process.env, DESTDIR: dest.path } });
  });
  after(() => dest.remove());

  test("puts the executable, the program it starts, its extension where it looks, the desktop entry, icons and metainfo in place", () => {
    accessSync(exe, constants.X_OK);
    // The executable starts ../lib/leafwend/program/leafwend, which looks in ../webext beside its own folder.
    accessSync(program, constants.X_OK);
    assert.ok(existsSync(join(prefix, "lib/leafwend/webext/leafwend-channel.so")));
    assert.ok(existsSync(join(prefix, "share/metainfo", `${APP_ID}.metainfo.xml`)));
    const icons = join(prefix, "share/icons/hicolor");
    assert.ok(existsSync(join(icons, "scalable/apps", `${APP_ID}.svg`)));
    for (const size of ICON_SIZES)
      assert.deepEqual(pngSize(join(icons, `${size}x${size}/apps`, `${APP_ID}.png`)), [size, size]);

    const entry = desktopEntry(entryPath);
    // The entry's command, icon and window class name what was installed.
    assert.equal(entry.get("Exec"), "leafwend %F");
    assert.ok(existsSync(join(prefix, "bin", entry.get("Exec").split(" ")[0])));
    assert.equal(entry.get("Icon"), APP_ID);
    assert.equal(entry.get("StartupWMClass"), APP_ID);
    assert.equal(entry.get("Name"), product.name);
    assert.equal(entry.get("Name[ko]"), product.nameKo);
    assert.equal(entry.get("MimeType"), "application/pdf;");
    assert.equal(entry.get("Terminal"), "false");
  });

  test("the .deb holds the installed files and depends on the package of every library they link", () => {
    const out = tempDir("leafwend-deb-");
    try {
      run("cpack", ["--config", join(ROOT, "build/CPackConfig.cmake"), "-B", out.path, "-D", `CPACK_OUTPUT_FILE_PREFIX=${out.path}`]);
      const arch = run("dpkg", ["--print-architecture"]).trim();
      const deb = join(out.path, `leafwend_${product.version}_${arch}.deb`);
      assert.ok(existsSync(deb), readdirSync(out.path).join(", "));

      const packed = run("dpkg-deb", ["-c", deb])
        .split("\n")
        .filter((line) => line.startsWith("-"))
        .map((line) => line.slice(line.indexOf("./") + 1))
        .sort();
      const installed = run("find", [dest.path, "-type", "f", "-printf", "/%P\\n"]).split("\n").filter(Boolean).sort();
      assert.deepEqual(packed, installed);

      const depends = run("dpkg-deb", ["-f", deb, "Depends"]).trim().split(/,\s*/).map((d) => d.split(" ")[0]);
      const linked = new Set();
      for (const binary of [exe, program, join(prefix, "lib/leafwend/webext/leafwend-channel.so")]) {
        const needed = [...run("readelf", ["-d", binary]).matchAll(/\(NEEDED\)\s+Shared library: \[(.+)\]/g)].map((m) => m[1]);
        const resolved = new Map([...run("ldd", [binary]).matchAll(/^\s*(\S+) => (\S+)/gm)].map((m) => [m[1], m[2]]));
        for (const soname of needed) {
          assert.ok(resolved.has(soname), `${soname} of ${binary}`);
          linked.add(owningPackage(resolved.get(soname)));
        }
      }
      assert.ok(linked.has("libwebkit2gtk-4.1-0"));
      assert.ok(linked.has("libtesseract5"));
      assert.equal(run("dpkg-deb", ["-f", deb, "Recommends"]).trim(), "tesseract-ocr-kor, tesseract-ocr-eng");
      assert.deepEqual([...linked].filter((name) => !depends.includes(name)), []);
    } finally {
      out.remove();
    }
  });

  test("xdg-mime names the entry as the PDF application once its folder is among the data folders", () => {
    const home = tempDir("leafwend-xdg-");
    try {
      const empty = join(home.path, "empty");
      mkdirSync(empty);
      const query = (env) => run("xdg-mime", ["query", "default", "application/pdf"], { env }).trim();
      // Without our folder nothing claims PDFs, so the answers below are ours.
      assert.equal(query(desktopEnv({ dataHome: join(home.path, "data"), dataDirs: empty })), "");
      for (const [label, env] of [
        ["system data folder", desktopEnv({ dataHome: join(home.path, "data"), dataDirs: join(prefix, "share") })],
        ["user data home", desktopEnv({ dataHome: join(prefix, "share"), dataDirs: empty })],
      ])
        assert.equal(query(env), `${APP_ID}.desktop`, label);
    } finally {
      home.remove();
    }
  });

  describe("the installed executable", () => {
    const files = tempDir("leafwend-installed-");
    const book = join(files.path, "책 한 권.pdf");
    const other = join(files.path, "other.pdf");
    let app;
    let window;
    before(async () => {
      copyFileSync(join(CORPUS, "hello_world_rotated.pdf"), book);
      copyFileSync(join(CORPUS, "empty.pdf"), other);
      await waitUntilNoInstance();
      app = await startApp({ binary: exe, args: [book], bus: true, dataHome: join(files.path, "data") });
      window = await waitForWindow(APP_ID, program);
    });
    after(async () => {
      await app?.stop();
      await waitUntilNoInstance();
      files.remove();
    });

    /** The reader shows the book handed to the program, in the page and in the window title. */
    async function assertReaderOpens(path) {
      const title = basename(path, ".pdf");
      // Opening can take seconds on a busy machine.
      await app.session.waitFor(
        `() => {
          const reader = document.querySelector('[data-view="reader"]');
          return !!reader && !reader.hidden && reader.querySelector('[data-reader-title]').textContent === ${JSON.stringify(title)};
        }`,
        30000,
      );
      assert.equal(await waitForTitle(window.id, `Leafwend — ${title}`, 5000), `Leafwend — ${title}`);
    }

    test("opens the book it is started with, with the window class of its desktop entry and its channel from the library folder", async () => {
      assert.equal(xprop(window.id, "WM_CLASS"), `WM_CLASS(STRING) = "leafwend", "${desktopEntry(entryPath).get("StartupWMClass")}"`);
      const appId = xprop(window.id, "_GTK_APPLICATION_ID");
      assert.match(appId, new RegExp(`= "${APP_ID.replaceAll(".", "\\.")}"`));
      // The channel only exists when the extension was found beside the installed executable.
      assert.deepEqual(await app.invoke("app:version"), { ok: true, value: product.version });
      await assertReaderOpens(book);
    });

    test("keeps its library in the data home's application folder", async () => {
      const library = join(files.path, "data", APP_ID, "library.json");
      const read = () => (existsSync(library) ? readFileSync(library, "utf8") : "");
      const text = await pollUntil(read, (t) => t.includes(JSON.stringify(book)), 10000);
      assert.ok(text.includes(JSON.stringify(book)), text);
      assert.deepEqual(readdirSync(join(files.path, "data")), [APP_ID]);
    });

    test("a PDF opened with xdg-open through the desktop entry goes to the running window", async () => {
      const env = desktopEnv({ dataHome: join(files.path, "data"), dataDirs: join(prefix, "share"), prefix });
      const result = spawnSync("xdg-open", [other], { env, encoding: "utf8", timeout: 30000 });
      assert.equal(result.status, 0, result.stderr);
      assert.deepEqual(windowsOfClass(APP_ID).filter((w) => w.exe === program).map((w) => w.id), [window.id]);
      await assertReaderOpens(other);
    });
  });

  test("xdg-open starts the installed executable with the book when none runs", async () => {
    await waitUntilNoInstance();
    // Else the window found below could be the one closing, not the one xdg-open starts.
    assert.deepEqual(await waitUntilNoWindow(APP_ID), [], "an earlier instance's window is still open");
    const files = tempDir("leafwend-xdg-open-");
    const book = join(files.path, "book.pdf");
    copyFileSync(join(CORPUS, "empty.pdf"), book);
    const env = desktopEnv({ dataHome: join(files.path, "data"), dataDirs: join(prefix, "share"), prefix });
    // xdg-open waits for the program it starts, so it runs on its own.
    const opener = spawn("xdg-open", [book], { env, stdio: "ignore" });
    const ended = new Promise((resolve) => opener.on("exit", resolve));
    let window;
    try {
      window = await waitForWindow(APP_ID, program);
      // The reader names the book in the window title once it is open.
      assert.equal(await waitForTitle(window.id, "Leafwend — book", 30000), "Leafwend — book");
      run("wmctrl", ["-i", "-c", window.id]);
      assert.equal(await Promise.race([ended, sleep(10000).then(() => "still running")]), 0);
    } finally {
      opener.kill();
      if (window && existsSync(`/proc/${window.pid}`)) process.kill(window.pid, "SIGKILL");
      await waitUntilNoInstance();
      files.remove();
    }
  });
});
