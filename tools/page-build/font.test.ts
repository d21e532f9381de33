import { existsSync, readFileSync } from "node:fs";
import { join, resolve } from "node:path";
import { describe, expect, it } from "vitest";
import { fontFacesCss, subsetFaces } from "./font";

const SUBSET_DIR = resolve(import.meta.dirname, "../../node_modules/pretendard/dist/web/variable");

/** Every code point a CSS unicode-range list names. */
function codePoints(range: string): Set<number> {
  const points = new Set<number>();
  for (const part of range.split(",").map((p) => p.trim())) {
    const [from, to = from] = part.replace(/^U\+/i, "").split("-");
    for (let c = parseInt(from, 16); c <= parseInt(to, 16); c++) points.add(c);
  }
  return points;
}

describe("the font's subset faces", () => {
  it("reads the faces of a subset style sheet and writes ours with the same files and ranges", () => {
    const css = `/* licence */
@font-face {
	font-family: 'Pretendard Variable';
	font-display: swap;
	src: url(./woff2-dynamic-subset/PretendardVariable.subset.0.woff2) format('woff2-variations');
	unicode-range: U+f9ca-fa0b, U+ff03;
}
@font-face {
	src: url('./woff2-dynamic-subset/PretendardVariable.subset.91.woff2') format('woff2-variations');
	unicode-range: U+0020-007e;
}`;
    const faces = subsetFaces(css);
    expect(faces).toEqual([
      { file: "PretendardVariable.subset.0.woff2", unicodeRange: "U+f9ca-fa0b, U+ff03" },
      { file: "PretendardVariable.subset.91.woff2", unicodeRange: "U+0020-007e" },
    ]);
    const ours = fontFacesCss(faces);
    expect(ours.match(/@font-face/g)).toHaveLength(2);
    expect(ours).toContain('font-family: "Pretendard";');
    expect(ours).toContain('url("/fonts/pretendard/PretendardVariable.subset.91.woff2") format("woff2-variations")');
    expect(ours).toContain("unicode-range: U+0020-007e;");
  });

  it.each([
    ["a face without a range", "@font-face { src: url(./woff2-dynamic-subset/a.woff2); }"],
    ["a face from elsewhere", "@font-face { src: url(../woff2/a.woff2); unicode-range: U+20; }"],
    ["no faces at all", "/* nothing */"],
  ])("refuses %s rather than build a page without its glyphs", (_, css) => {
    expect(() => subsetFaces(css)).toThrow();
  });

  it("covers, from the package as installed, printable ASCII and every Hangul syllable, with every file present", () => {
    const faces = subsetFaces(readFileSync(join(SUBSET_DIR, "pretendardvariable-dynamic-subset.css"), "utf8"));
    const covered = new Set<number>();
    for (const face of faces) {
      expect(existsSync(join(SUBSET_DIR, "woff2-dynamic-subset", face.file)), face.file).toBe(true);
      for (const c of codePoints(face.unicodeRange)) covered.add(c);
    }
    const missing: string[] = [];
    for (const [from, to] of [[0x20, 0x7e], [0xac00, 0xd7a3]]) {
      for (let c = from; c <= to; c++) if (!covered.has(c)) missing.push(c.toString(16));
    }
    expect(missing).toEqual([]);
  });
});
