import { mkdirSync, mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { gzipSync } from "node:zlib";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { composeNotices, debianVersion, readLicenseText, readNotices } from "./notices";
import { staticFiles } from "./static-files";

let dir: string;

beforeEach(() => {
  dir = mkdtempSync(join(tmpdir(), "leafwend-notices-"));
});

afterEach(() => {
  rmSync(dir, { recursive: true, force: true });
});

function file(name: string, text: string | Uint8Array): string {
  const path = join(dir, name);
  writeFileSync(path, text);
  return path;
}

describe("readLicenseText", () => {
  it("takes the first alternative that exists", () => {
    const second = file("libbrotli1-copyright", "MIT text");
    expect(readLicenseText([join(dir, "libbrotli-dev-copyright"), second])).toBe("MIT text");
  });

  it.each([
    ["is missing", () => [join(dir, "a"), join(dir, "b")], /licence text not found: .*a or .*b/],
    ["is empty", () => file("empty", " \n"), /licence text is empty/],
  ])("fails when the text %s", (_case, paths, message) => {
    expect(() => readLicenseText(paths())).toThrow(message);
  });
});

describe("readNotices", () => {
  it("fails as a whole when one component's text is missing", () => {
    const present = file("LICENSE", "Apache");
    expect(() =>
      readNotices([
        { component: "PDF.js", license: "Apache License 2.0", texts: [present] },
        { component: "Pretendard", license: "OFL", texts: [join(dir, "missing.txt")] },
      ]),
    ).toThrow(/missing\.txt/);
  });
});

describe("composeNotices", () => {
  it("lists every component and system library, then each licence text in full", () => {
    const text = composeNotices(
      [
        { component: "PDF.js", version: "6.5.438", license: "Apache License 2.0", texts: ["\n\n   Apache License\r\nbody\r\n\n"] },
        { component: "Brotli", license: "MIT License", texts: ["first", "second"] },
      ],
      [{ name: "GLib", license: "GNU LGPL 2.1 or later" }],
    );
    expect(text).toContain("  PDF.js 6.5.438 — Apache License 2.0\n  Brotli — MIT License\n");
    expect(text).toContain("  GLib — GNU LGPL 2.1 or later\n");
    expect(text).toContain("PDF.js 6.5.438\n라이선스: Apache License 2.0\n" + "=".repeat(78) + "\n\n   Apache License\nbody\n");
    expect(text).toContain("Brotli\n라이선스: MIT License\n" + "=".repeat(78) + "\n\nfirst\n\nsecond\n");
    expect(text).not.toContain("\r");
    expect(text.endsWith("second\n")).toBe(true);
  });
});

describe("debianVersion", () => {
  function changelog(pkg: string, firstLine: string): string {
    const folder = join(dir, pkg);
    mkdirSync(folder);
    writeFileSync(join(folder, "changelog.Debian.gz"), gzipSync(`${firstLine}\n\n  * change\n`));
    return folder;
  }

  it.each([
    ["brotli (1.0.9-2+deb12u1) bookworm-security; urgency=medium", "1.0.9"],
    ["nlohmann-json3 (3.11.2-2) unstable; urgency=medium", "3.11.2"],
    ["foo (1:2.3.4-1) unstable; urgency=low", "2.3.4"],
    ["native (5.0) unstable; urgency=low", "5.0"],
  ])("reads the upstream version from %s", (line, version) => {
    expect(debianVersion([changelog("pkg", line)])).toBe(version);
  });

  it("falls back to the next folder and gives up quietly", () => {
    const second = changelog("second", "brotli (1.1.0-2) trixie; urgency=medium");
    expect(debianVersion([join(dir, "absent"), second])).toBe("1.1.0");
    expect(debianVersion([join(dir, "absent")])).toBeUndefined();
  });
});

describe("staticFiles", () => {
  type Hook = (this: unknown) => void;

  it("emits each file at its address and fails the build naming a file it cannot read", () => {
    const plugin = staticFiles("test", () => [
      { url: "/fonts/a.woff2", contentType: "font/woff2", load: () => new Uint8Array([1, 2]) },
      {
        url: "/THIRD-PARTY-NOTICES.txt",
        contentType: "text/plain",
        load: () => {
          throw new Error("licence text not found: /x");
        },
      },
    ]);
    const emitFile = vi.fn();
    const error = vi.fn((message: string) => {
      throw new Error(message);
    });
    expect(() => (plugin.generateBundle as Hook).call({ emitFile, error })).toThrow(
      "/THIRD-PARTY-NOTICES.txt: licence text not found: /x",
    );
    expect(emitFile).toHaveBeenCalledWith({ type: "asset", fileName: "fonts/a.woff2", source: new Uint8Array([1, 2]) });
  });
});
