// PDF.js fetches its JBIG2 and JPEG 2000 decoders (wasm) the first time a page
// needs one, asking the page thread over the channel of the oldest document
// still open in the worker, whichever document needs it. If that document is
// closed before the answer arrives (a cover drawn and closed, a book dropped
// from the document cache), the answer is lost and the page being decoded, and
// every page that needs the same decoder after it, waits for ever. A tiny
// document opened first on the worker and never closed keeps that channel open.

/** A valid one-page PDF with an empty 1 × 1 pt page and an exact cross-reference table. */
export function anchorPdf(): Uint8Array {
  const objects = [
    "<</Type/Catalog/Pages 2 0 R>>",
    "<</Type/Pages/Kids[3 0 R]/Count 1>>",
    "<</Type/Page/Parent 2 0 R/MediaBox[0 0 1 1]>>",
  ];
  let text = "%PDF-1.4\n";
  const offsets = objects.map((body, index) => {
    const offset = text.length;
    text += `${index + 1} 0 obj\n${body}\nendobj\n`;
    return offset;
  });
  const xref = text.length;
  const entries = offsets.map((offset) => `${String(offset).padStart(10, "0")} 00000 n \n`).join("");
  text += `xref\n0 ${objects.length + 1}\n0000000000 65535 f \n${entries}`;
  text += `trailer\n<</Size ${objects.length + 1}/Root 1 0 R>>\nstartxref\n${xref}\n%%EOF\n`;
  return new TextEncoder().encode(text);
}
