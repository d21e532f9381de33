/// <reference types="vitest/config" />
import { fileURLToPath } from "node:url";
import { defineConfig } from "vite";
import { pageShell } from "./tools/page-build";
import { pdfjsWorkerPatch } from "./page/src/pdf/worker-edits/pdfjs-worker-patch";

export default defineConfig({
  root: "page",
  publicDir: "public",
  base: "/",
  plugins: [
    ...pageShell(fileURLToPath(new URL(".", import.meta.url))),
    import("./tools/vite-pdfjs-resources").then((module) => module.pdfjsResources()),
  ],
  build: {
    outDir: "../dist",
    emptyOutDir: true,
    assetsDir: "assets",
    target: "es2022",
    sourcemap: false,
  },
  // The PDF.js worker loads its JPEG decoder only where the engine lacks one: split chunks.
  worker: { format: "es", plugins: () => [pdfjsWorkerPatch()] },
  test: {
    root: ".",
    include: ["page/src/**/*.test.ts", "src/webext/**/*.test.ts", "tools/**/*.test.ts"],
  },
});
