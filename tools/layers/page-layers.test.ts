import { execFileSync } from "node:child_process";
import { mkdirSync, mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { dirname, join, resolve } from "node:path";
import { afterAll, describe, expect, it } from "vitest";

const CONFIG = resolve(__dirname, "page-layers.cjs");
const DEPCRUISE = resolve(__dirname, "../../node_modules/.bin/depcruise");
const scratch = mkdtempSync(join(tmpdir(), "leafwend-layers-"));
afterAll(() => rmSync(scratch, { recursive: true, force: true }));

/** Runs the page's layer check over a tiny tree where `from` imports `to`; true when it passes. */
function passes(from: string, to: string): boolean {
  const root = mkdtempSync(join(scratch, "tree-"));
  const write = (path: string, text: string) => {
    mkdirSync(dirname(join(root, path)), { recursive: true });
    writeFileSync(join(root, path), text);
  };
  write("tsconfig.json", JSON.stringify({ compilerOptions: { moduleResolution: "bundler", module: "ESNext" } }));
  write(`page/src/${to}`, "export const x = 1;\n");
  const specifier = join(
    ...dirname(from).split("/").map(() => ".."),
    to.replace(/\.ts$/, ""),
  );
  write(`page/src/${from}`, `import { x } from "${specifier}";\nexport const y = x;\n`);
  try {
    execFileSync(DEPCRUISE, ["--config", CONFIG, "page/src"], { cwd: root, stdio: "pipe" });
    return true;
  } catch {
    return false;
  }
}

describe("the page's layer check", { timeout: 60000 }, () => {
  it.each([
    ["shared/a.ts", "pdf/b.ts", false],
    ["shared/a.ts", "reader/b.ts", false],
    ["pdf/a.ts", "reader/b.ts", false],
    ["pdf/a.ts", "library/b.ts", false],
    ["reader/a.ts", "library/b.ts", false],
    ["library/a.ts", "reader/b.ts", false],
    ["library/a.ts", "app/b.ts", false],
    ["reader/a.test.ts", "library/b.ts", false],
    ["reader/a.ts", "test-support/b.ts", false],
    ["reader/a.ts", "pdf/b.ts", true],
    ["library/a.ts", "shared/b.ts", true],
    ["app/a.ts", "reader/b.ts", true],
    ["app/a.ts", "library/b.ts", true],
    ["reader/a.test.ts", "test-support/b.ts", true],
  ])("%s importing %s passes: %s", (from, to, expected) => {
    expect(passes(from, to)).toBe(expected);
  });
});
