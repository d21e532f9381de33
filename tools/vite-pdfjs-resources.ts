// Puts PDF.js's resource folders into the build under pdfjs/, so the page
// serves them from its own origin. They come from node_modules, never the repo.
import { readdir, readFile } from "node:fs/promises";
import { createRequire } from "node:module";
import path from "node:path";
import type { Plugin } from "vite";

/** Character maps, standard fonts, WebAssembly decoders, ICC profile: each with its licence files. */
export const PDFJS_RESOURCE_FOLDERS = ["cmaps", "standard_fonts", "wasm", "iccs"] as const;

async function filesUnder(folder: string): Promise<string[]> {
  const entries = await readdir(folder, { recursive: true, withFileTypes: true });
  return entries.filter((entry) => entry.isFile()).map((entry) => path.join(entry.parentPath, entry.name));
}

export function pdfjsResources(): Plugin {
  return {
    name: "leafwend-pdfjs-resources",
    apply: "build",
    async generateBundle() {
      const packageRoot = path.dirname(createRequire(import.meta.url).resolve("pdfjs-dist/package.json"));
      const files = [path.join(packageRoot, "LICENSE")];
      for (const folder of PDFJS_RESOURCE_FOLDERS) files.push(...(await filesUnder(path.join(packageRoot, folder))));
      for (const file of files) {
        const relative = path.relative(packageRoot, file).split(path.sep).join("/");
        this.emitFile({ type: "asset", fileName: `pdfjs/${relative}`, source: await readFile(file) });
      }
    },
  };
}
