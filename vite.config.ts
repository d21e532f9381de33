/// <reference types="vitest/config" />
import { defineConfig } from "vite";

export default defineConfig({
  root: "page",
  publicDir: "public",
  base: "/",
  plugins: [import("./tools/vite-pdfjs-resources").then((module) => module.pdfjsResources())],
  build: {
    outDir: "../dist",
    emptyOutDir: true,
    assetsDir: "assets",
    target: "es2022",
    sourcemap: false,
  },
  test: {
    root: ".",
    include: ["page/src/**/*.test.ts"],
  },
});
