// For tests under Node: PDF.js's Node build runs its worker in the test's own
// thread when it finds the worker module on globalThis. The module gets the
// same edits as the program's bundle, so tests exercise the worker it ships.
import { createHash } from "node:crypto";
import { mkdir, readFile, rename, writeFile } from "node:fs/promises";
import { createRequire } from "node:module";
import path from "node:path";
import { pathToFileURL } from "node:url";
import { checkInstalledPdfjs, patchPdfWorker } from "../pdf/worker-edits/pdfjs-worker-patch";
import { deferred } from "./deferred";

const require = createRequire(import.meta.url);

// Node 20 lacks it; PDF.js 6 needs it as soon as it loads.
if (!("withResolvers" in Promise)) Object.assign(Promise, { withResolvers: deferred });

/** Loads the edited worker of PDF.js's Node build; a second call reuses the first. */
export async function installNodePdfWorker(): Promise<void> {
  if ((globalThis as { pdfjsWorker?: unknown }).pdfjsWorker) return;
  checkInstalledPdfjs();
  const source = require.resolve("pdfjs-dist/legacy/build/pdf.worker.mjs");
  // Under node_modules, so that Vitest hands it to Node as it is instead of transforming 2 MB.
  const folder = path.join(path.dirname(require.resolve("pdfjs-dist/package.json")), "..", ".cache", "leafwend");
  const patched = patchPdfWorker(await readFile(source, "utf8"));
  const target = path.join(folder, `pdf.worker.${createHash("sha256").update(patched).digest("hex").slice(0, 16)}.mjs`);
  await mkdir(folder, { recursive: true });
  // Test files run in parallel: each writes its own copy and renames it into place.
  const partial = `${target}.${process.pid}`;
  await writeFile(partial, patched);
  await rename(partial, target);
  const module: unknown = await import(/* @vite-ignore */ pathToFileURL(target).href);
  Object.assign(globalThis, { pdfjsWorker: module });
}
