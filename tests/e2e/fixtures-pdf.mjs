// Small, valid PDF files made at test time: pages of flat colour, raw grey
// images, Flate colour images (under a soft mask if given), one-bit images and
// grey JPEGs, optionally padded with an unused
// stream to an exact file size. The one PDF writer of the end-to-end tests
// and benchmarks.
import { deflateSync } from "node:zlib";

const ascii = (text) => Buffer.from(text, "latin1");

/** A grey image of `bands` horizontal stripes; stripe i has grey level levelOf(i). */
export function bandedGrey(width, height, bands, levelOf) {
  const bytes = Buffer.alloc(width * height);
  const rowsPerBand = height / bands;
  for (let row = 0; row < height; row++) {
    bytes.fill(levelOf(Math.floor(row / rowsPerBand)), row * width, (row + 1) * width);
  }
  return bytes;
}

/**
 * Packed one-bit rows (first pixel in the high bit, rows padded to a byte):
 * `bit(x, y)` gives each pixel's bit.
 */
export function packedBits(width, height, bit) {
  const rowBytes = (width + 7) >> 3;
  const bytes = Buffer.alloc(rowBytes * height);
  for (let y = 0; y < height; y++) {
    for (let x = 0; x < width; x++) if (bit(x, y)) bytes[y * rowBytes + (x >> 3)] |= 0x80 >> (x & 7);
  }
  return bytes;
}

/** A stream object's parts: its dictionary's entries besides /Length, and its data. */
const stream = (entries, data) => [ascii(`<<${entries}/Length ${data.length}>>\nstream\n`), data, ascii("\nendstream")];

/**
 * An image object: raw grey (grey; Flate-compressed with `flate`), grey JPEG (jpeg; a colour one with
 * `colour`), Flate-compressed RGB (rgb), a JPEG or RGB under the soft mask
 * object `smask` when given, or one bit a pixel,
 * Flate-compressed (bits): a grey image or an image mask, where decodeInverted
 * swaps what the bits mean.
 */
function imageObject({ width, height, grey, flate = false, jpeg, colour = false, rgb, bits, imageMask = false, decodeInverted = false }, smask = null) {
  const image = `/Type/XObject/Subtype/Image/Width ${width}/Height ${height}`;
  const masked = smask ? `/SMask ${smask} 0 R` : "";
  if (jpeg) return stream(`${image}/ColorSpace/${colour ? "DeviceRGB" : "DeviceGray"}/BitsPerComponent 8${masked}/Filter/DCTDecode`, jpeg);
  if (rgb) return stream(`${image}/ColorSpace/DeviceRGB/BitsPerComponent 8${masked}/Filter/FlateDecode`, deflateSync(rgb));
  if (!bits && flate) return stream(`${image}/ColorSpace/DeviceGray/BitsPerComponent 8/Filter/FlateDecode`, deflateSync(grey));
  if (!bits) return stream(`${image}/ColorSpace/DeviceGray/BitsPerComponent 8`, grey);
  const kind = imageMask ? "/ImageMask true" : "/ColorSpace/DeviceGray/BitsPerComponent 1";
  return stream(`${image}${kind}${decodeInverted ? "/Decode[1 0]" : ""}/Filter/FlateDecode`, deflateSync(bits));
}

/**
 * The bytes of a PDF.
 * pages: [{ width, height, content (operators), images: [{ name, width, height, grey (Buffer) }
 *   or { name, width, height, rgb (Buffer), alpha (Buffer of grey, optional: the soft mask, Flate-compressed as masks are) }
 *   or { name, width, height, bits (packedBits), imageMask, decodeInverted }
 *   or { name, width, height, jpeg (the bytes of a grey JPEG, or a colour one with colour: true),
 *        alpha (optional, as above) }] }]
 * An image object given on several pages is written once and shared, as
 * scanners' PDFs may do.
 * padTo: the exact file size wanted; an unused stream before the cross-reference
 * table fills the difference.
 * catalogEntries: added to the catalogue, such as "/ViewerPreferences<</Direction/R2L>>"; or a
 *   function that adds objects of its own, given { reserve() → number, set(number, text), pages:
 *   page object numbers }, and returns the entries (see fixtures-outline.mjs).
 */
export function makePdf({ pages, padTo, catalogEntries = "" }) {
  // Object numbers: 1 catalog, 2 page tree, then per page: page, content, images.
  const bodies = [];
  const add = (parts) => {
    bodies.push(parts);
    return bodies.length;
  };
  const catalog = add(null);
  const tree = add(null);
  const kids = [];
  const images = new Map();
  for (const page of pages) {
    const pageNumber = add(null);
    kids.push(pageNumber);
    const content = ascii(page.content ?? "");
    const contentNumber = add(stream("", content));
    const xobjects = [];
    for (const image of page.images ?? []) {
      if (!images.has(image)) {
        const { width, height, alpha } = image;
        const smask = alpha ? add(imageObject({ width, height, grey: alpha, flate: true })) : null;
        images.set(image, add(imageObject(image, smask)));
      }
      xobjects.push(`/${image.name} ${images.get(image)} 0 R`);
    }
    bodies[pageNumber - 1] = [
      ascii(
        `<</Type/Page/Parent ${tree} 0 R/MediaBox[0 0 ${page.width} ${page.height}]` +
          `/Resources<</XObject<<${xobjects.join("")}>>>>/Contents ${contentNumber} 0 R>>`,
      ),
    ];
  }
  const entries =
    typeof catalogEntries === "function"
      ? catalogEntries({ reserve: () => add(null), set: (number, text) => (bodies[number - 1] = [ascii(text)]), pages: kids })
      : catalogEntries;
  bodies[catalog - 1] = [ascii(`<</Type/Catalog/Pages ${tree} 0 R${entries}>>`)];
  bodies[tree - 1] = [ascii(`<</Type/Pages/Kids[${kids.map((k) => `${k} 0 R`).join(" ")}]/Count ${kids.length}>>`)];

  const assemble = (fillerLength) => {
    const all = fillerLength === null ? bodies : [...bodies, stream("", Buffer.alloc(fillerLength, 0x20))];
    const chunks = [ascii("%PDF-1.7\n%\xE2\xE3\xCF\xD3\n")];
    let offset = chunks[0].length;
    const offsets = [];
    all.forEach((parts, i) => {
      offsets.push(offset);
      for (const part of [ascii(`${i + 1} 0 obj\n`), ...parts, ascii("\nendobj\n")]) {
        chunks.push(part);
        offset += part.length;
      }
    });
    const xref = [`xref\n0 ${all.length + 1}\n`, "0000000000 65535 f \n"];
    for (const at of offsets) xref.push(`${String(at).padStart(10, "0")} 00000 n \n`);
    xref.push(`trailer\n<</Size ${all.length + 1}/Root ${catalog} 0 R>>\nstartxref\n${offset}\n%%EOF\n`);
    chunks.push(ascii(xref.join("")));
    return Buffer.concat(chunks);
  };

  if (padTo === undefined) return assemble(null);
  // The filler's own length and the cross-reference offsets shift with the
  // number of digits, so settle the length by a few rounds.
  let filler = Math.max(0, padTo - assemble(0).length);
  for (let round = 0; round < 8; round++) {
    const size = assemble(filler).length;
    if (size === padTo) return assemble(filler);
    filler += padTo - size;
    if (filler < 0) break;
  }
  throw new Error(`cannot pad a PDF to ${padTo} bytes`);
}

/** Page content that paints the left half of a width × height page red. */
export const leftHalfRed = (width, height) => `1 0 0 rg 0 0 ${width / 2} ${height} re f`;

/** Page content that paints one image over the whole page. */
export const fullPageImage = (name, width, height) => `q ${width} 0 0 ${height} 0 0 cm /${name} Do Q`;

/** Page i of a grey book is filled with grey level 20 + 15 × i, so a pixel tells the page. */
export const greyOf = (page) => 20 + 15 * page;
/** `catalogEntries` goes into the catalogue. */
export function greyBook(pageCount, width, height, catalogEntries = "") {
  const pages = Array.from({ length: pageCount }, (_, i) => ({
    width,
    height,
    content: `${(greyOf(i) / 255).toFixed(6)} g 0 0 ${width} ${height} re f`,
  }));
  return makePdf({ pages, catalogEntries });
}
