/// <reference types="vitest/config" />
import { defineConfig } from "vite";

export default defineConfig({
  root: "page",
  publicDir: "public",
  base: "/",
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
