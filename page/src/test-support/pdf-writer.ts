// Small generated PDFs for tests: exact sizes, pages of any shape, and content
// placed far into the file so that reading it needs range requests. PdfWriter
// writes any objects with an exact cross-reference table.

export interface FixturePage {
  width: number;
  height: number;
  rotate?: number;
  /** Spaces put in front of the page's drawing, to make its content stream long. */
  contentPadding?: number;
}

export interface FixtureOptions {
  /** Bytes of an unused stream between the page objects and their content. */
  padding?: number;
  /** Bytes of an unused stream between the content and the cross-reference table. */
  tailPadding?: number;
  /** Make the whole file exactly this long (by adjusting padding). */
  exactSize?: number;
}

const encoder = new TextEncoder();

/** What every page draws; find it in the file to learn where a page's content lies. */
export const DRAWING = "0 0 1 rg 0 0 10 10 re f";

/** Offset of the first page content in a fixture file. */
export function contentOffset(file: Uint8Array): number {
  // One character per byte, so the index is the byte offset.
  return new TextDecoder("latin1").decode(file).indexOf(DRAWING);
}

/** One numbered object of a hand-made file: a stream when it has bytes, which get a /Length in front of the dictionary's other entries. */
export type PdfObject = { id: number; body: string } | { id: number; dict: string; stream: Uint8Array };

/** A file of the objects in the order given, object 1 its catalogue, with an exact cross-reference table. */
export function writePdf(objects: PdfObject[]): Uint8Array {
  const parts: Uint8Array[] = [];
  const offsets: number[] = [];
  let length = 0;
  const push = (bytes: Uint8Array) => {
    parts.push(bytes);
    length += bytes.length;
  };
  const text = (value: string) => push(encoder.encode(value));

  text("%PDF-1.7\n%\xe2\xe3\xcf\xd3\n");
  for (const object of objects) {
    offsets[object.id] = length;
    if ("stream" in object) {
      text(`${object.id} 0 obj\n<< /Length ${object.stream.length}${object.dict ? ` ${object.dict}` : ""} >>\nstream\n`);
      push(object.stream);
      text("\nendstream\nendobj\n");
    } else {
      text(`${object.id} 0 obj\n${object.body}\nendobj\n`);
    }
  }

  const count = offsets.length;
  const xrefAt = length;
  let xref = `xref\n0 ${count}\n`;
  for (let id = 0; id < count; id += 1) xref += id in offsets ? `${String(offsets[id]).padStart(10, "0")} 00000 n \n` : "0000000000 65535 f \n";
  text(`${xref}trailer\n<< /Size ${count} /Root 1 0 R >>\nstartxref\n${xrefAt}\n%%EOF\n`);

  const file = new Uint8Array(length);
  let at = 0;
  for (const part of parts) {
    file.set(part, at);
    at += part.length;
  }
  return file;
}

function build(pages: FixturePage[], padding: number, tailPadding: number): Uint8Array {
  const stream = (id: number, filler: number, tail: string): PdfObject => {
    const tailBytes = encoder.encode(tail);
    const bytes = new Uint8Array(filler + tailBytes.length).fill(0x20);
    bytes.set(tailBytes, filler);
    return { id, dict: "", stream: bytes };
  };

  // Objects: 1 catalogue, 2 page tree, 3 and 4 padding, then page i at 5 + 2i, its content at 6 + 2i.
  const pageId = (index: number) => 5 + 2 * index;
  return writePdf([
    { id: 1, body: "<< /Type /Catalog /Pages 2 0 R >>" },
    { id: 2, body: `<< /Type /Pages /Kids [${pages.map((_, i) => `${pageId(i)} 0 R`).join(" ")}] /Count ${pages.length} >>` },
    ...pages.map((page, i) => {
      const rotate = page.rotate ? ` /Rotate ${page.rotate}` : "";
      return { id: pageId(i), body: `<< /Type /Page /Parent 2 0 R /MediaBox [0 0 ${page.width} ${page.height}]${rotate} /Contents ${pageId(i) + 1} 0 R >>` };
    }),
    stream(3, padding, ""),
    ...pages.map((page, i) => stream(pageId(i) + 1, page.contentPadding ?? 0, `\n${DRAWING}`)),
    stream(4, tailPadding, ""),
  ]);
}

export function makePdf(pages: FixturePage[], options: FixtureOptions = {}): Uint8Array {
  let padding = options.padding ?? 0;
  const tailPadding = options.tailPadding ?? 0;
  let file = build(pages, padding, tailPadding);
  if (options.exactSize === undefined) return file;
  // The padding's /Length and the offsets grow by a digit now and then: a few rounds settle it.
  for (let round = 0; round < 4 && file.length !== options.exactSize; round += 1) {
    padding += options.exactSize - file.length;
    if (padding < 0) throw new Error("fixture cannot be that small");
    file = build(pages, padding, tailPadding);
  }
  if (file.length !== options.exactSize) throw new Error("fixture size did not settle");
  return file;
}
