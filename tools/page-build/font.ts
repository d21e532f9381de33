// The page's one font, Pretendard, with its licence beside it. Both come from
// the npm package at build time rather than being committed.
import { readFileSync } from "node:fs";
import { join } from "node:path";
import type { Plugin } from "vite";
import { staticFiles } from "./static-files";

export const FONT_URL = "/fonts/PretendardVariable.woff2";
export const FONT_LICENSE_URL = "/fonts/OFL.txt";

export function pretendardFont(nodeModules: string): Plugin[] {
  const dist = join(nodeModules, "pretendard", "dist");
  const files = staticFiles("leafwend:pretendard-font", () => [
    {
      url: FONT_URL,
      contentType: "font/woff2",
      load: () => readFileSync(join(dist, "web", "variable", "woff2", "PretendardVariable.woff2")),
    },
    {
      url: FONT_LICENSE_URL,
      contentType: "text/plain; charset=utf-8",
      load: () => readFileSync(join(dist, "LICENSE.txt"), "utf8"),
    },
  ]);
  // The style sheet names the font by its final address; marking it external
  // keeps the CSS step from looking for it among the sources.
  const external: Plugin = {
    name: "leafwend:pretendard-font-url",
    config: () => ({ build: { rollupOptions: { external: [FONT_URL] } } }),
  };
  return [external, files];
}
