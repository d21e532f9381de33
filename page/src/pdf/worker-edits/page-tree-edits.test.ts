// @vitest-environment node
// The page-tree edit against the real PDF.js (its Node build), fed through a
// range transport that records every read.
import { beforeAll, describe, expect, it } from "vitest";
import { installNodePdfWorker } from "../../test-support/node-pdf-worker";
import { NODE_WINDOW } from "./page-tree-edits";
import { binaryDataFactory, type Windows } from "../binary-data";

type Pdfjs = typeof import("pdfjs-dist");
let pdfjs: Pdfjs;

beforeAll(async () => {
  await installNodePdfWorker();
  pdfjs = (await import("pdfjs-dist/legacy/build/pdf.mjs")) as unknown as Pdfjs;
});

// ---- a small PDF whose page-tree nodes each lie in a chunk of their own

const CHUNK = 65536;
const encoder = new TextEncoder();

interface Obj {
  id: number;
  body: string;
  /** Start this object exactly on a multiple of the chunk size. */
  onChunkBoundary?: boolean;
  /** Bytes added to this object's offset in the cross-reference table: a damaged file. */
  offsetError?: number;
}

/** Objects in the given order, each after an unused stream about a chunk long, and an exact cross-reference table. */
function buildPdf(objects: Obj[]): Uint8Array {
  let text = "%PDF-1.7\n";
  const offsets = new Map<number, number>();
  let fillerId = 1000;
  const fillerText = (length: number) => `${fillerId} 0 obj\n<< /Length ${length} >>\nstream\n${" ".repeat(length)}\nendstream\nendobj\n`;
  const filler = (length: number) => {
    offsets.set(fillerId, text.length);
    text += fillerText(length);
    fillerId += 1;
  };
  for (const object of objects) {
    filler(CHUNK);
    if (object.onChunkBoundary) {
      // A filler that ends exactly on a boundary; its words grow with the digits of its length.
      let length = 0;
      for (let round = 0; round < 4; round += 1) {
        const words = fillerText(length).length - length;
        length = (CHUNK - ((text.length + words) % CHUNK)) % CHUNK;
      }
      filler(length);
      if (text.length % CHUNK !== 0) throw new Error("fixture missed the chunk boundary");
    }
    offsets.set(object.id, text.length + (object.offsetError ?? 0));
    text += `${object.id} 0 obj\n${object.body}\nendobj\n`;
  }
  const size = Math.max(...offsets.keys()) + 1;
  const xref = text.length;
  text += `xref\n0 ${size}\n`;
  for (let id = 0; id < size; id += 1) {
    const offset = offsets.get(id);
    text += offset === undefined ? "0000000000 65535 f \n" : `${String(offset).padStart(10, "0")} 00000 n \n`;
  }
  text += `trailer\n<< /Size ${size} /Root 1 0 R >>\nstartxref\n${xref}\n%%EOF\n`;
  return encoder.encode(text);
}

/** A page whose width tells which page it is. */
const page = (id: number, parent: number, width: number, extra = ""): Obj => ({
  id,
  body: `<< /Type /Page /Parent ${parent} 0 R /MediaBox [0 0 ${width} 300]${extra} >>`,
});

const catalog: Obj = { id: 1, body: "<< /Type /Catalog /Pages 2 0 R >>" };

function flatBook(pages: number, tweak: (obj: Obj, index: number) => Obj = (obj) => obj): Obj[] {
  const kids = Array.from({ length: pages }, (_, i) => `${10 + i} 0 R`).join(" ");
  return [
    catalog,
    { id: 2, body: `<< /Type /Pages /Kids [${kids}] /Count ${pages} >>` },
    ...Array.from({ length: pages }, (_, i) => tweak(page(10 + i, 2, 100 + i), i)),
  ];
}

/** Pages in branches of ten under the root: the walk fetches the pages of a branch itself, and prefetches only the branches. */
function branchedBook(branches: number): Obj[] {
  const branchIds = Array.from({ length: branches }, (_, b) => 3 + b);
  return [
    catalog,
    { id: 2, body: `<< /Type /Pages /Kids [${branchIds.map((id) => `${id} 0 R`).join(" ")}] /Count ${branches * 10} >>` },
    ...branchIds.flatMap((id, b) => {
      const pageIds = range(10 + 10 * b, 10);
      return [
        { id, body: `<< /Type /Pages /Parent 2 0 R /Kids [${pageIds.map((pageId) => `${pageId} 0 R`).join(" ")}] /Count 10 >>` },
        ...pageIds.map((pageId) => page(pageId, id, 90 + pageId)),
      ];
    }),
  ];
}

interface Opened {
  widths: number[];
  /** Reads made before getDocument resolved, as [begin, end). */
  readsBeforeOpen: [number, number][];
  /** Window messages from the worker, each with its windows. */
  windowCalls: Windows[];
}

/**
 * How the page thread answers the worker's message for windows: read from the
 * file, failing (each window then goes through a range reader of its own), or
 * PDF.js's own factory, which knows no such message (the same fallback).
 */
type WindowAnswers = "read" | "fail" | "unknown";

async function openAndMeasure(file: Uint8Array, answers: WindowAnswers = "unknown"): Promise<Opened> {
  const windowCalls: Windows[] = [];
  const readWindows = async (windows: Windows) => {
    windowCalls.push(windows);
    if (answers === "fail") throw new Error("no windows");
    return windows.map(([begin, end]) => file.slice(begin, end));
  };
  const reads: [number, number][] = [];
  class Transport extends pdfjs.PDFDataRangeTransport {
    override requestDataRange(begin: number, end: number): void {
      reads.push([begin, end]);
      // Answered later and out of order, as the host's reads are.
      setTimeout(() => this.onDataRange(begin, file.slice(begin, end)), reads.length % 3);
    }
  }
  const transport = new Transport(file.length, file.slice(0, CHUNK));
  const task = pdfjs.getDocument({
    range: transport,
    rangeChunkSize: CHUNK,
    disableAutoFetch: true,
    disableStream: true,
    ...(answers === "unknown" ? {} : { BinaryDataFactory: binaryDataFactory(readWindows) }),
  });
  try {
    const pdf = await task.promise;
    const readsBeforeOpen = [...reads];
    const widths: number[] = [];
    for (let n = 1; n <= pdf.numPages; n += 1) widths.push((await pdf.getPage(n)).view[2]);
    return { widths, readsBeforeOpen, windowCalls };
  } finally {
    await task.destroy();
  }
}

const range = (from: number, count: number) => Array.from({ length: count }, (_, i) => from + i);

describe("opening a document whose page objects lie far apart", () => {
  it.each([
    ["a flat tree", flatBook(30), 30, "unknown"],
    ["a tree of branches", branchedBook(3), 33, "unknown"],
    ["a flat tree", flatBook(30), 30, "fail"],
  ] as const)("reads each page node of %s alone instead of its chunk, and finds every page in order (window message: %s)", async (_name, objects, nodes, answers) => {
    const { widths, readsBeforeOpen } = await openAndMeasure(buildPdf(objects), answers);
    expect(widths).toEqual(range(100, 30));
    const chunkReads = readsBeforeOpen.filter(([begin, end]) => end - begin > NODE_WINDOW);
    // The cross-reference table's chunk and the catalogue's; never one per page.
    expect(chunkReads.length).toBeLessThanOrEqual(3);
    const bytes = readsBeforeOpen.reduce((sum, [begin, end]) => sum + end - begin, 0);
    expect(bytes).toBeLessThanOrEqual(3 * CHUNK + nodes * NODE_WINDOW);
  });

  it.each([
    ["a flat tree", flatBook(30), 30, 1],
    // The branches come in one message; the pages of each branch one at a time, as the walk reaches them.
    ["a tree of branches", branchedBook(3), 33, 1 + 30],
  ] as const)("asks for the page nodes of %s in messages of windows, with no node read as a range", async (_name, objects, nodes, calls) => {
    const { widths, readsBeforeOpen, windowCalls } = await openAndMeasure(buildPdf(objects), "read");
    expect(widths).toEqual(range(100, 30));
    expect(readsBeforeOpen.every(([begin, end]) => end - begin > NODE_WINDOW)).toBe(true);
    expect(readsBeforeOpen.length).toBeLessThanOrEqual(3);
    // A node in a chunk already read (beside the cross-reference table) is parsed from it.
    expect(windowCalls.length).toBeLessThanOrEqual(calls);
    expect(windowCalls.length).toBeGreaterThanOrEqual(calls - 1);
    const windows = windowCalls.flat();
    expect(windows.length).toBeGreaterThanOrEqual(nodes - 1);
    expect(windows.every(([begin, end]) => end - begin <= NODE_WINDOW)).toBe(true);
  });

  it.each<[string, Obj[], number[]]>([
    [
      // Count equals the number of kids by accident: an empty branch beside a branch of two.
      "an empty branch beside a branch of two",
      [
        catalog,
        { id: 2, body: "<< /Type /Pages /Kids [3 0 R 10 0 R 4 0 R] /Count 3 >>" },
        { id: 3, body: "<< /Type /Pages /Parent 2 0 R /Kids [] /Count 0 >>" },
        page(10, 2, 100),
        { id: 4, body: "<< /Type /Pages /Parent 2 0 R /Kids [11 0 R 12 0 R] /Count 2 >>" },
        page(11, 4, 101),
        page(12, 4, 102),
      ],
      [100, 101, 102],
    ],
    ["a page node starting on a chunk boundary", flatBook(6, (obj, i) => (i === 3 ? { ...obj, onChunkBoundary: true } : obj)), range(100, 6)],
    // PDF.js falls back to rebuilding the table from the whole file, as it would without the edit.
    ["a page node the cross-reference table misplaces", flatBook(5, (obj, i) => (i === 2 ? { ...obj, offsetError: 9 } : obj)), range(100, 5)],
    ["a page node longer than the window read around it", flatBook(5, (obj, i) => (i === 2 ? page(obj.id, 2, 102, ` /Pad (${"x".repeat(NODE_WINDOW * 2)})`) : obj)), range(100, 5)],
  ])("keeps the pages right with %s", async (_name, objects, expected) => {
    for (const answers of ["unknown", "read"] as const) {
      const { widths } = await openAndMeasure(buildPdf(objects), answers);
      expect(widths, answers).toEqual(expected);
    }
  });
});
