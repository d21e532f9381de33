import { readFileSync } from "node:fs";
import { createContext, Script } from "node:vm";
import { describe, expect, test } from "vitest";
// @ts-expect-error: a plain build script without type declarations
import { bridgeScript, cHeader } from "./webext-bridge.mjs";

const source = readFileSync(new URL("../src/webext/bridge.ts", import.meta.url), "utf8");

describe("bridge script build step", () => {
  test("evaluates to the bootstrap, which installs the global and leaks nothing else", async () => {
    const context = createContext({});
    const bootstrap = new Script(bridgeScript(source)).runInContext(context);
    expect(typeof bootstrap).toBe("function");
    const sent: unknown[] = [];
    const dispatch = bootstrap(
      (name: string, json: string, _bytes: unknown, _headers: string, resolve: (v: unknown) => void) => {
        sent.push([name, json]);
        resolve("answer");
      },
      () => {},
    );
    const host = context.leafwendHost;
    await expect(host.invoke("file_info", { path: "/a" })).resolves.toBe("answer");
    expect(sent).toEqual([["file_info", '{"path":"/a"}']]);
    expect(typeof dispatch).toBe("function");
    expect(Object.getOwnPropertyNames(context)).toEqual(["leafwendHost"]);
  });

  test("a syntax error in the script fails the build", () => {
    expect(() => bridgeScript("export function bootstrap( {")).toThrow();
  });

  test("the header holds the script's UTF-8 bytes and a closing NUL", () => {
    const header: string = cHeader("a\"\\\n한");
    const bytes = header.match(/\{([^}]*)\}/)![1].split(",").map((s) => s.trim()).filter(Boolean).map(Number);
    expect(bytes).toEqual([...Buffer.from("a\"\\\n한", "utf8"), 0]);
    expect(header).toMatch(/static const char kBootstrap\[\] = \{/);
  });
});
