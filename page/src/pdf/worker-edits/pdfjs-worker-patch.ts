// PDF.js's worker, edited as Vite bundles it (the plugin below, in
// vite.config.ts's worker.plugins) and as Node tests load it
// (test-support/node-pdf-worker.ts). Each family of edits lives in its own
// file beside this one. Every edit is found in the worker as PDF.js ships it,
// so no edit depends on another's text. The edits were written against one
// PDF.js version and any other is refused: an anchor may still be found in a
// new worker whose code around it now means something else.
import { readFileSync } from "node:fs";
import { createRequire } from "node:module";
import path from "node:path";
import { fileURLToPath } from "node:url";
import type { Plugin } from "vite";
import type { Edit, EditFamily } from "./edit";
import { IMAGE_FIT_EDITS } from "./image-fit-edits";
import { PAGE_TREE_EDITS } from "./page-tree-edits";
import { PREDICTOR_EDITS } from "./predictor-edits";
import { RANGED_MEMORY_EDITS } from "./ranged-memory-edits";

/** The pdfjs-dist version every edit was written for. */
export const PDFJS_VERSION = "6.5.438";

export const EDIT_FAMILIES: EditFamily[] = [PAGE_TREE_EDITS, RANGED_MEMORY_EDITS, IMAGE_FIT_EDITS, PREDICTOR_EDITS];

/** Why PDF.js of this version cannot be edited, or null when it is the one the edits were written for. */
export function versionProblem(found: string): string | null {
  if (found === PDFJS_VERSION) return null;
  return (
    `PDF.js worker edits were written for pdfjs-dist ${PDFJS_VERSION}, but ${found} is installed: ` +
    "check every edit in page/src/pdf/worker-edits/ against the new worker, then update PDFJS_VERSION in pdfjs-worker-patch.ts"
  );
}

/** Throws unless the installed pdfjs-dist is the version the edits were written for. */
export function checkInstalledPdfjs(): void {
  const file = createRequire(import.meta.url).resolve("pdfjs-dist/package.json");
  const { version } = JSON.parse(readFileSync(file, "utf8")) as { version?: unknown };
  const problem = versionProblem(String(version));
  if (problem) throw new Error(problem);
}

/** Text spliced into the source: the characters from start to end give way to text. */
interface Splice {
  start: number;
  end: number;
  text: string;
}

/** Where one edit changes the source, or why it cannot. */
function locateEdit(source: string, edit: Edit): Splice | { problem: string } {
  const anchorAt = onlyIndex(source, edit.anchor, "the worker");
  if (typeof anchorAt === "string") return { problem: `its anchor ${anchorAt}` };
  const target = edit.at ?? edit.anchor;
  const targetAt = onlyIndex(edit.anchor, target, "its anchor");
  if (typeof targetAt === "string") return { problem: `its "at" text ${targetAt}` };
  const start = anchorAt + targetAt;
  const end = start + target.length;
  if (edit.insertBefore !== undefined) return { start, end: start, text: edit.insertBefore };
  if (edit.insertAfter !== undefined) return { start: end, end, text: edit.insertAfter };
  return { start, end, text: edit.replaceWith };
}

/** Where part occurs in text, or why that is not exactly once. */
function onlyIndex(text: string, part: string, textName: string): number | string {
  if (!part) return "is empty";
  const at = text.indexOf(part);
  if (at < 0) return `is missing in ${textName}`;
  if (text.indexOf(part, at + 1) >= 0) return `occurs ${text.split(part).length - 1} times in ${textName}`;
  return at;
}

/** The worker's source with every edit made; throws naming each edit that no longer applies and its file. */
export function patchPdfWorker(source: string, families: EditFamily[] = EDIT_FAMILIES): string {
  const splices: (Splice & { edit: Edit; family: EditFamily })[] = [];
  const failures: string[] = [];
  const fail = (edit: Edit, family: EditFamily, problem: string) =>
    failures.push(`PDF.js worker edit "${edit.name}" (${shownFile(family.file)}) no longer applies: ${problem}`);
  for (const family of families) {
    for (const edit of family.edits) {
      const place = locateEdit(source, edit);
      if ("problem" in place) fail(edit, family, place.problem);
      else splices.push({ ...place, edit, family });
    }
  }
  // Insertions at one place go in the order the edits are listed.
  splices.sort((a, b) => a.start - b.start || a.end - b.end);
  for (let i = 1; i < splices.length; i++) {
    const [before, splice] = [splices[i - 1], splices[i]];
    if (splice.start < before.end) fail(splice.edit, splice.family, `it changes text that edit "${before.edit.name}" changes`);
  }
  if (failures.length) throw new Error(failures.join("\n"));
  let patched = "";
  let from = 0;
  for (const splice of splices) {
    patched += source.slice(from, splice.start) + splice.text;
    from = splice.end;
  }
  return patched + source.slice(from);
}

/** A family's file as a path from the working folder, which is the repository's when building or testing. */
function shownFile(url: string): string {
  return url.startsWith("file:") ? path.relative(process.cwd(), fileURLToPath(url)) : url;
}

const WORKER_FILE = /[\\/]pdfjs-dist[\\/](legacy[\\/])?build[\\/]pdf\.worker\.mjs$/;

export function pdfjsWorkerPatch(): Plugin {
  return {
    name: "leafwend-pdfjs-worker-patch",
    enforce: "pre",
    buildStart() {
      checkInstalledPdfjs();
    },
    transform(code, id) {
      if (!WORKER_FILE.test(id.split("?")[0])) return null;
      return { code: patchPdfWorker(code), map: null };
    },
  };
}
