// @vitest-environment node
// Which pages of real PDFs (PDF.js's Node build) need recognition.
import { afterAll, beforeAll, describe, expect, it, vi } from "vitest";
import { writePdf, type PdfObject } from "../test-support/pdf-writer";
import { installNodePdfWorker } from "../test-support/node-pdf-worker";
import type { LoadedDocument } from "./types";

await vi.hoisted(async () => {
  await import("../test-support/node-pdf-worker");
});
vi.mock("pdfjs-dist", () => import("pdfjs-dist/legacy/build/pdf.mjs"));

const { getDocument } = await import("pdfjs-dist");
const { pageNeedsRecognition } = await import("./recognition-page");

const encoder = new TextEncoder();
const stream = (id: number, dict: string, content: string): PdfObject => ({ id, dict, stream: encoder.encode(content) });
/** A 4 × 4 grey picture. */
const PICTURE = stream(20, "/Type /XObject /Subtype /Image /Width 4 /Height 4 /ColorSpace /DeviceGray /BitsPerComponent 8", "\x80".repeat(16));
const FORM = stream(21, "/Type /XObject /Subtype /Form /BBox [0 0 1 1] /Matrix [612 0 0 792 0 0] /Resources << /XObject << /P 20 0 R >> >>", "q 1 0 0 1 0 0 cm /P Do Q");
const LINE = "BT /F 12 Tf 72 700 Td (A line of text that a reader would want to find.) Tj ET";
const INLINE = "q 612 0 0 792 0 0 cm BI /W 2 /H 2 /CS /G /BPC 8 ID \x80\x80\x80\x80 EI Q";

const PAGES: [string, string, boolean][] = [
  ["a scan over the whole page", "q 612 0 0 792 0 0 cm /P Do Q", true],
  ["a scan with a page number", "q 580 0 0 760 16 16 cm /P Do Q BT /F 10 Tf 300 20 Td (12) Tj ET", true],
  ["a scan under a text layer", `q 612 0 0 792 0 0 cm /P Do Q ${LINE}`, false],
  ["a photo in a corner", "q 100 0 0 100 40 600 cm /P Do Q", false],
  ["a blank page", "", false],
  ["a scan drawn by a form", "/S Do", true],
  ["an inline picture over the page", INLINE, true],
];

let doc: LoadedDocument;

beforeAll(async () => {
  await installNodePdfWorker();
  const kids = PAGES.map((_, i) => `${3 + i * 2} 0 R`).join(" ");
  const objects: PdfObject[] = [
    { id: 1, body: "<< /Type /Catalog /Pages 2 0 R >>" },
    { id: 2, body: `<< /Type /Pages /Kids [${kids}] /Count ${PAGES.length} >>` },
    ...PAGES.flatMap(([, content], i): PdfObject[] => [
      {
        id: 3 + i * 2,
        body:
          "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] " +
          `/Resources << /XObject << /P 20 0 R /S 21 0 R >> /Font << /F 30 0 R >> >> /Contents ${4 + i * 2} 0 R >>`,
      },
      stream(4 + i * 2, "", content),
    ]),
    PICTURE,
    FORM,
    { id: 30, body: "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>" },
  ];
  const pdf = await getDocument({ data: writePdf(objects), isOffscreenCanvasSupported: false }).promise;
  doc = { path: "/scan.pdf", pdf, pageCount: pdf.numPages, pageAspect: 612 / 792, isLandscape: false };
});

afterAll(async () => {
  await doc?.pdf.loadingTask.destroy();
});

describe("pages that need recognition, in a real PDF", () => {
  it.each(PAGES.map(([name, , needs], i) => [name, i, needs] as const))("%s: %s", async (_name, index, needs) => {
    expect(await pageNeedsRecognition(doc, index, new AbortController().signal)).toBe(needs);
  });
});
