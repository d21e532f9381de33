// The page's one font, Pretendard, with its licence beside it. Both come from
// the npm package at build time rather than being committed.
//
// The font goes in the package's own subsets, each face covering a range of
// characters: the engine fetches and decodes only the subsets of characters
// on screen. Decoding the whole 2 MB font held the page's thread some 200 ms
// at start, before PDF.js's worker could start.
import { readFileSync } from "node:fs";
import { join } from "node:path";
import type { Plugin } from "vite";
import { staticFiles } from "./static-files";

export const FONT_FOLDER = "/fonts/pretendard";
export const FONT_LICENSE_URL = "/fonts/OFL.txt";
/** The style sheet of the faces, imported by the page's start. */
export const FONT_FACES_ID = "virtual:pretendard-faces.css";

const SUBSETS = ["web", "variable", "woff2-dynamic-subset"];
const SUBSET_CSS = ["web", "variable", "pretendardvariable-dynamic-subset.css"];

export interface SubsetFace {
  /** File name in the package's subset folder. */
  file: string;
  unicodeRange: string;
}

/** The faces of the package's subset style sheet, in its order; throws on a face it cannot read. */
export function subsetFaces(css: string): SubsetFace[] {
  const faces: SubsetFace[] = [];
  for (const [, body] of css.matchAll(/@font-face\s*\{([^}]*)\}/g)) {
    const file = /src:\s*url\(\s*['"]?\.\/woff2-dynamic-subset\/([\w.-]+\.woff2)['"]?\s*\)/.exec(body)?.[1];
    const unicodeRange = /unicode-range:\s*([^;]+);/.exec(body)?.[1].trim();
    if (!file || !unicodeRange) throw new Error(`a face without a subset file or a range: ${body.trim()}`);
    faces.push({ file, unicodeRange });
  }
  if (faces.length === 0) throw new Error("no faces in the subset style sheet");
  return faces;
}

/** Our faces: the family the style sheet names, every weight of the variable font, text shown before its subset arrives. */
export function fontFacesCss(faces: readonly SubsetFace[]): string {
  return faces
    .map(({ file, unicodeRange }) => {
      const url = `${FONT_FOLDER}/${file}`;
      return `@font-face {
  font-family: "Pretendard";
  src: url("${url}") format("woff2-variations"), url("${url}") format("woff2");
  font-weight: 45 920;
  font-style: normal;
  font-display: swap;
  unicode-range: ${unicodeRange};
}`;
    })
    .join("\n");
}

export function pretendardFont(nodeModules: string): Plugin[] {
  const dist = join(nodeModules, "pretendard", "dist");
  const faces = () => subsetFaces(readFileSync(join(dist, ...SUBSET_CSS), "utf8"));
  const files = staticFiles("leafwend:pretendard-font", () => [
    ...faces().map(({ file }) => ({
      url: `${FONT_FOLDER}/${file}`,
      contentType: "font/woff2",
      load: () => readFileSync(join(dist, ...SUBSETS, file)),
    })),
    {
      url: FONT_LICENSE_URL,
      contentType: "text/plain; charset=utf-8",
      load: () => readFileSync(join(dist, "LICENSE.txt"), "utf8"),
    },
  ]);
  const resolved = `\0${FONT_FACES_ID}`;
  const styleSheet: Plugin = {
    name: "leafwend:pretendard-faces",
    resolveId: (id) => (id === FONT_FACES_ID ? resolved : undefined),
    load: (id) => (id === resolved ? fontFacesCss(faces()) : undefined),
  };
  // The style sheet names the files by their final addresses; marking them
  // external keeps the CSS step from looking for them among the sources.
  const external: Plugin = {
    name: "leafwend:pretendard-font-url",
    config: () => ({ build: { rollupOptions: { external: [new RegExp(`^${FONT_FOLDER}/`)] } } }),
  };
  return [external, styleSheet, files];
}
