// @vitest-environment node
// The applier on made-up sources, and every edit on the installed workers.
import { readFileSync } from "node:fs";
import { createRequire } from "node:module";
import { describe, expect, it, vi } from "vitest";
import { installNodePdfWorker } from "../../test-support/node-pdf-worker";
import type { Edit, EditFamily } from "./edit";
import { IMAGE_FIT_EDITS } from "./image-fit-edits";
import { PAGE_TREE_EDITS } from "./page-tree-edits";
import { patchPdfWorker, pdfjsWorkerPatch, versionProblem } from "./pdfjs-worker-patch";
import { RANGED_MEMORY_EDITS } from "./ranged-memory-edits";

/** A version to report for the installed pdfjs-dist instead of its own. */
const installed = vi.hoisted(() => ({ version: undefined as string | undefined }));
vi.mock("node:fs", async (importOriginal) => {
  const actual = await importOriginal<typeof import("node:fs")>();
  const readFileSync = (file: unknown, ...rest: unknown[]) =>
    installed.version !== undefined && /[\\/]pdfjs-dist[\\/]package\.json$/.test(String(file))
      ? JSON.stringify({ version: installed.version })
      : (actual.readFileSync as (...args: unknown[]) => unknown)(file, ...rest);
  return { ...actual, readFileSync };
});

const require = createRequire(import.meta.url);
const WORKERS = ["pdfjs-dist/build/pdf.worker.mjs", "pdfjs-dist/legacy/build/pdf.worker.mjs"];
const workerSource = (file: string) => readFileSync(require.resolve(file), "utf8");

describe("one edit", () => {
  const SOURCE = "one two three\nfour two five\n";
  const family = (...edits: Edit[]): EditFamily => ({ file: new URL("./made-up-edits.ts", import.meta.url).href, edits });
  const FROM = "(page/src/pdf/worker-edits/made-up-edits.ts) no longer applies";

  it.each<[string, Edit[], string]>([
    ["inserts before its anchor", [{ name: "a", anchor: "three", insertBefore: "3 " }], "one two 3 three\nfour two five\n"],
    ["inserts after a text in its anchor", [{ name: "a", anchor: "one two", at: "one", insertAfter: " 1" }], "one 1 two three\nfour two five\n"],
    ["replaces a text in its anchor", [{ name: "a", anchor: "four two", at: "two", replaceWith: "2" }], "one two three\nfour 2 five\n"],
    ["replaces its whole anchor", [{ name: "a", anchor: "five", replaceWith: "5" }], "one two three\nfour two 5\n"],
    [
      "finds its anchor in the source as given, not in what another edit inserted",
      [
        { name: "a", anchor: "one", insertBefore: "zero five " },
        { name: "b", anchor: "five", replaceWith: "5" },
      ],
      "zero five one two three\nfour two 5\n",
    ],
    [
      "inserts at one place in the order the edits are listed",
      [
        { name: "a", anchor: "four", insertBefore: "x" },
        { name: "b", anchor: "three\n", insertAfter: "y" },
      ],
      "one two three\nxyfour two five\n",
    ],
  ])("%s", (_name, edits, expected) => {
    expect(patchPdfWorker(SOURCE, [family(...edits)])).toBe(expected);
  });

  it.each<[string, Edit[], string[]]>([
    ["an anchor that is missing", [{ name: "a", anchor: "six", insertAfter: "!" }], [`edit "a" ${FROM}: its anchor is missing in the worker`]],
    ["an anchor found twice", [{ name: "a", anchor: "two", insertAfter: "!" }], [`edit "a" ${FROM}: its anchor occurs 2 times in the worker`]],
    ["an empty anchor", [{ name: "a", anchor: "", insertAfter: "!" }], [`edit "a" ${FROM}: its anchor is empty`]],
    ["a text missing in its anchor", [{ name: "a", anchor: "one two", at: "six", replaceWith: "6" }], [`edit "a" ${FROM}: its "at" text is missing in its anchor`]],
    [
      "a text found twice in its anchor",
      [{ name: "a", anchor: "two three\nfour two", at: "two", replaceWith: "2" }],
      [`edit "a" ${FROM}: its "at" text occurs 2 times in its anchor`],
    ],
    [
      "two edits of one text",
      [
        { name: "a", anchor: "two three", replaceWith: "2 3" },
        { name: "b", anchor: "three", insertBefore: "!" },
      ],
      [`edit "b" ${FROM}: it changes text that edit "a" changes`],
    ],
    [
      "every edit that fails, not just the first",
      [
        { name: "a", anchor: "six", insertAfter: "!" },
        { name: "b", anchor: "one", insertAfter: "!" },
        { name: "c", anchor: "two", insertAfter: "!" },
      ],
      [`edit "a" ${FROM}: its anchor is missing`, `edit "c" ${FROM}: its anchor occurs 2 times`],
    ],
  ])("fails on %s, naming the edit and its file", (_name, edits, messages) => {
    let error: unknown;
    try {
      patchPdfWorker(SOURCE, [family(...edits)]);
    } catch (caught) {
      error = caught;
    }
    expect(error).toBeInstanceOf(Error);
    const lines = (error as Error).message.split("\n");
    expect(lines).toHaveLength(messages.length);
    messages.forEach((message, i) => expect(lines[i]).toContain(`PDF.js worker ${message}`));
  });
});

describe("patchPdfWorker on the installed PDF.js", () => {
  it.each(WORKERS)("applies to the installed %s", (file) => {
    const patched = patchPdfWorker(workerSource(file));
    expect(patched).toContain("fetchNodeAsync(currentNode)");
    expect(patched).toContain("fetchNodeAsync(lastKid)");
    expect(patched.match(/async fetchNodeAsync\(ref\)/g)).toHaveLength(1);
  });

  it("refuses a worker whose text changed, naming the edit", () => {
    const source = workerSource(WORKERS[0]);
    const changed = source.replace("pageDictCache.put(lastKid, xref.fetchAsync(lastKid));", "");
    expect(() => patchPdfWorker(changed)).toThrow(/prefetches top-level kids alone/);
    expect(() => patchPdfWorker(patchPdfWorker(source))).toThrow(/no longer applies/);
  });

  const families: [string, EditFamily][] = [
    ["page-tree-edits.ts", PAGE_TREE_EDITS],
    ["ranged-memory-edits.ts", RANGED_MEMORY_EDITS],
    ["image-fit-edits.ts", IMAGE_FIT_EDITS],
  ];
  it.each(families.flatMap(([file, family]) => family.edits.map((edit) => [edit.name, file, edit] as const)))(
    'names edit "%s" and %s when its anchor is gone',
    (name, file, edit) => {
      const source = workerSource(WORKERS[0]).replace(edit.anchor, "");
      expect(() => patchPdfWorker(source)).toThrow(
        `PDF.js worker edit "${name}" (page/src/pdf/worker-edits/${file}) no longer applies: its anchor is missing in the worker`,
      );
    },
  );
});

describe("the Vite plugin", () => {
  it.each([
    ["/repo/node_modules/pdfjs-dist/build/pdf.worker.mjs", true],
    ["C:\\repo\\node_modules\\pdfjs-dist\\legacy\\build\\pdf.worker.mjs?worker_file&type=module", true],
    ["/repo/node_modules/pdfjs-dist/build/pdf.mjs", false],
    ["/repo/page/src/pdf/worker.ts", false],
  ])("edits %s: %s", (id, edited) => {
    const source = workerSource(WORKERS[0]);
    const transform = pdfjsWorkerPatch().transform as (code: string, id: string) => { code: string } | null;
    expect(transform(source, id)?.code).toBe(edited ? patchPdfWorker(source) : undefined);
  });
});

describe("the PDF.js version", () => {
  it.each(["6.5.439", "6.6.0", "7.0.0", "undefined"])("refuses %s, naming the expected and the found version", (found) => {
    expect(versionProblem(found)).toContain(`written for pdfjs-dist 6.5.438, but ${found} is installed`);
  });

  it("takes the version the edits were written for", () => {
    expect(versionProblem("6.5.438")).toBeNull();
  });

  const buildStart = () => (pdfjsWorkerPatch().buildStart as () => void).call({});

  it("is read from the installed pdfjs-dist when the plugin starts and when Node tests load the worker", async () => {
    expect(buildStart).not.toThrow();
    installed.version = "6.6.0";
    try {
      expect(buildStart).toThrow("PDF.js worker edits were written for pdfjs-dist 6.5.438, but 6.6.0 is installed");
      await expect(installNodePdfWorker()).rejects.toThrow("written for pdfjs-dist 6.5.438, but 6.6.0 is installed");
    } finally {
      installed.version = undefined;
    }
  });
});
