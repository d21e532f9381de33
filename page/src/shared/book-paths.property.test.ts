import fc from "fast-check";
import { describe, expect, it } from "vitest";
import { pathKey, titleFromPath } from "./book-paths";

const isWindowsRooted = (path: string) => /^(?:[A-Za-z]:[\\/]|\\\\)/.test(path);

// Path-like text: separators, drive-ish prefixes, letters with tricky case mappings, lone surrogates.
const piece = fc.oneof(
  { weight: 3, arbitrary: fc.constantFrom("/", "\\", "\\\\", ":", "C:", "c:/", "Z:\\", ".pdf", ".PDF", "_OCR", " ") },
  {
    weight: 3,
    arbitrary: fc.constantFrom("a", "A", "z", "Z", "ß", "ẞ", "Σ", "σ", "ς", "İ", "ı", "K", "Å", "Ǆ", "ǅ", "책", "\u0307", "\ud800", "\udc00", "😀"),
  },
  { weight: 2, arbitrary: fc.string({ unit: "binary", maxLength: 3 }) },
);
const pathArb = fc.array(piece, { maxLength: 10 }).map((pieces) => pieces.join(""));
const windowsPath = fc
  .tuple(fc.constantFrom("C:\\", "c:/", "Z:\\", "\\\\", "\\\\Srv\\Share\\"), pathArb)
  .map(([root, rest]) => root + rest);
const anyPath = fc.oneof(pathArb, windowsPath);

/** The same path with ASCII letters' case and slash direction changed wherever the flags say. */
function respell(path: string, flags: boolean[]): string {
  return [...path]
    .map((char, index) => {
      if (!flags[index % Math.max(1, flags.length)]) return char;
      if (char === "/") return "\\";
      if (char === "\\") return "/";
      if (/[a-z]/.test(char)) return char.toUpperCase();
      if (/[A-Z]/.test(char)) return char.toLowerCase();
      return char;
    })
    .join("");
}

describe("pathKey properties", () => {
  it("is idempotent and keeps a path Windows-rooted exactly when it was", () => {
    fc.assert(
      fc.property(anyPath, (path) => {
        const key = pathKey(path);
        expect(pathKey(key)).toBe(key);
        expect(isWindowsRooted(key)).toBe(isWindowsRooted(path));
      }),
      { numRuns: 1000 },
    );
  });

  it("leaves every other path exactly as it is", () => {
    fc.assert(
      fc.property(
        pathArb.filter((path) => !isWindowsRooted(path)),
        (path) => {
          expect(pathKey(path)).toBe(path);
        },
      ),
      { numRuns: 1000 },
    );
  });

  it("gives a Windows path one key whatever its letter case and slashes", () => {
    fc.assert(
      fc.property(windowsPath, fc.array(fc.boolean(), { minLength: 1, maxLength: 8 }), (path, flags) => {
        const other = respell(path, flags);
        // A flipped second backslash of a UNC root leaves the rooted forms.
        fc.pre(isWindowsRooted(other));
        expect(pathKey(other)).toBe(pathKey(path));
        expect(pathKey(path.toLowerCase())).toBe(pathKey(path));
      }),
      { numRuns: 1000 },
    );
  });

  it("tells paths apart whose keys differ apart from case and slashes", () => {
    fc.assert(
      fc.property(anyPath, anyPath, (a, b) => {
        const fold = (path: string) => path.replaceAll("/", "\\").toLowerCase();
        if (fold(a) !== fold(b)) expect(pathKey(a)).not.toBe(pathKey(b));
        if (!isWindowsRooted(a) && a !== b) expect(pathKey(a)).not.toBe(pathKey(b));
      }),
      { numRuns: 1000 },
    );
  });

  it("keys a Windows path with backslashes only, and no upper-case ASCII", () => {
    fc.assert(
      fc.property(windowsPath, (path) => {
        const key = pathKey(path);
        expect(key).not.toMatch(/[/A-Z]/);
        expect(key.length).toBeGreaterThanOrEqual(2);
      }),
    );
  });
});

describe("titleFromPath properties", () => {
  it("never throws and gives text free of separators and outer white space", () => {
    fc.assert(
      fc.property(anyPath, (path) => {
        const title = titleFromPath(path);
        expect(title).not.toMatch(/[/\\]/);
        const baseName = path.slice(Math.max(path.lastIndexOf("/"), path.lastIndexOf("\\")) + 1);
        if (title !== baseName) expect(title).toBe(title.trim());
      }),
      { numRuns: 1000 },
    );
  });
});
