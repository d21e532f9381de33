import { describe, expect, it } from "vitest";
import { coverKey, fnv1a64 } from "./cover-key";

describe("fnv1a64", () => {
  it.each([
    ["", "cbf29ce484222325"],
    ["a", "af63dc4c8601ec8c"],
    ["abc", "e71fa2190541574b"],
    ["foobar", "85944171f73967e8"],
    // Leading zeros are kept; Korean is hashed as UTF-8 bytes.
    ["/책/42.pdf|1|2", "00742a97defdb472"],
  ])("%j gives %s", (text, hash) => {
    expect(fnv1a64(text)).toBe(hash);
  });
});

describe("coverKey", () => {
  it("hashes the stored path with the size and time in plain decimals", () => {
    expect(coverKey("C:\\스캔\\책.pdf", { size: 2598727, modifiedMs: 1765892520000 })).toBe("ca77f8142aaa251b");
    expect(coverKey("/책/42", { size: 1, modifiedMs: 2 })).toBe(fnv1a64("/책/42|1|2"));
  });

  it("changes with the file's version and with the path's spelling", () => {
    const base = coverKey("C:\\A.pdf", { size: 10, modifiedMs: 20 });
    expect(coverKey("C:\\A.pdf", { size: 10, modifiedMs: 21 })).not.toBe(base);
    expect(coverKey("C:\\A.pdf", { size: 11, modifiedMs: 20 })).not.toBe(base);
    // Not the path key: the record's own path is hashed.
    expect(coverKey("c:/a.pdf", { size: 10, modifiedMs: 20 })).not.toBe(base);
    expect(base).toMatch(/^[0-9a-f]{16}$/);
  });
});
