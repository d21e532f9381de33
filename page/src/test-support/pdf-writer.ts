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

/** Writes a PDF object by object and ends it with an exact cross-reference table. */
export class PdfWriter {
  readonly #parts: Uint8Array[] = [];
  /** Where each object starts, by id. */
  readonly #offsets = new Map<number, number>();
  #length = 0;

  constructor() {
    this.text("%PDF-1.7\n%\xe2\xe3\xcf\xd3\n");
  }

  /** Bytes written so far: the offset of whatever comes next. */
  get length(): number {
    return this.#length;
  }

  bytes(bytes: Uint8Array): void {
    this.#parts.push(bytes);
    this.#length += bytes.length;
  }

  text(value: string): void {
    this.bytes(encoder.encode(value));
  }

  object(id: number, body: string): void {
    this.#offsets.set(id, this.#length);
    this.text(`${id} 0 obj\n${body}\nendobj\n`);
  }

  /** A stream of filler spaces, then tail. */
  stream(id: number, filler: number, tail = ""): void {
    this.#offsets.set(id, this.#length);
    const tailBytes = encoder.encode(tail);
    this.text(`${id} 0 obj\n<< /Length ${filler + tailBytes.length} >>\nstream\n`);
    this.bytes(new Uint8Array(filler).fill(0x20));
    this.bytes(tailBytes);
    this.text("\nendstream\nendobj\n");
  }

  /** The table (ids never written are free), the trailer, and the whole file. */
  finish(root = 1): Uint8Array {
    const size = Math.max(0, ...this.#offsets.keys()) + 1;
    const xrefAt = this.#length;
    let xref = `xref\n0 ${size}\n`;
    for (let id = 0; id < size; id += 1) {
      const offset = this.#offsets.get(id);
      xref += offset === undefined ? "0000000000 65535 f \n" : `${String(offset).padStart(10, "0")} 00000 n \n`;
    }
    this.text(`${xref}trailer\n<< /Size ${size} /Root ${root} 0 R >>\nstartxref\n${xrefAt}\n%%EOF\n`);
    const file = new Uint8Array(this.#length);
    let at = 0;
    for (const part of this.#parts) {
      file.set(part, at);
      at += part.length;
    }
    return file;
  }
}

function build(pages: FixturePage[], padding: number, tailPadding: number): Uint8Array {
  // Objects: 1 catalogue, 2 page tree, 3 and 4 padding, then page i at 5 + 2i, its content at 6 + 2i.
  const pageId = (index: number) => 5 + 2 * index;
  const pdf = new PdfWriter();
  pdf.object(1, "<< /Type /Catalog /Pages 2 0 R >>");
  pdf.object(2, `<< /Type /Pages /Kids [${pages.map((_, i) => `${pageId(i)} 0 R`).join(" ")}] /Count ${pages.length} >>`);
  pages.forEach((page, i) => {
    const rotate = page.rotate ? ` /Rotate ${page.rotate}` : "";
    pdf.object(pageId(i), `<< /Type /Page /Parent 2 0 R /MediaBox [0 0 ${page.width} ${page.height}]${rotate} /Contents ${pageId(i) + 1} 0 R >>`);
  });
  pdf.stream(3, padding);
  pages.forEach((page, i) => pdf.stream(pageId(i) + 1, page.contentPadding ?? 0, `\n${DRAWING}`));
  pdf.stream(4, tailPadding);
  return pdf.finish();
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
