// Changes to PDF.js's worker, applied to its source as it is bundled.
//
// Before a document opens, PDF.js visits every node of the page tree (to find
// the last page), and it fetches each node by loading the whole range chunk
// that holds it. In a scanned book the page objects lie between megabytes of
// images, so that is one 512 KiB chunk per page: 300 MiB read, and kept, before
// a 600-page book can show anything. Here a page-tree node whose chunk is not
// loaded is read on its own, a few KiB around it, and parsed from those bytes.
// Anything unexpected (a stream, an object that does not end inside the window,
// a compressed object) falls back to PDF.js's own fetch, so the tree is walked
// exactly as before: same pages, same order, same errors. And the file-sized
// array a ranged document is read into comes from memory that is handed back
// whole (see FILE_SIZED_BYTES).
//
// The edits that let our JPEG decoder fit a scan to its drawn size are in
// image-fit-edits.ts.
//
// Each edit names the text it expects; the build fails if PDF.js changed it.
import type { Plugin } from "vite";
import type { Edit } from "./edit";
import { IMAGE_FIT_EDITS } from "./image-fit-edits";

/** Bytes read around a page-tree node; a page dictionary is usually well under 1 KiB. */
export const NODE_WINDOW = 4096;

const XREF_METHODS = `
  async fetchNodeAsync(ref) {
    try {
      return this.fetch(ref);
    } catch (ex) {
      if (!(ex instanceof MissingDataException)) {
        throw ex;
      }
    }
    let obj;
    try {
      obj = await this.#readNodeAlone(ref);
    } catch (ex) {
      obj = undefined;
    }
    return obj === undefined ? this.fetchAsync(ref) : obj;
  }
  async #readNodeAlone(ref) {
    const manager = this.pdfManager.streamManager;
    const entry = this.getEntry(ref.num);
    if (!manager?.pdfStream || !entry?.uncompressed || entry.gen !== ref.gen) {
      return undefined;
    }
    const start = this.stream.start + entry.offset;
    // Range answers are matched to their requests by where they begin, and
    // chunk requests begin on chunk boundaries: never begin on one.
    const begin = start > 0 && start % manager.chunkSize === 0 ? start - 1 : start;
    const end = Math.min(begin + ${NODE_WINDOW}, manager.length);
    if (end <= start) {
      return undefined;
    }
    const reader = manager.pdfStream.getRangeReader(begin, end);
    if (!reader) {
      return undefined;
    }
    const parts = [];
    while (true) {
      const { value, done } = await reader.read();
      if (done) {
        break;
      }
      parts.push(value);
    }
    const bytes = arrayBuffersToBytes(parts);
    if (bytes.length <= start - begin) {
      return undefined;
    }
    const parser = new Parser({
      lexer: new Lexer(new Stream(bytes, start - begin, bytes.length - (start - begin))),
      xref: this,
      allowStreams: false
    });
    if (parser.getObj() !== ref.num || parser.getObj() !== ref.gen || !isCmd(parser.getObj(), "obj")) {
      return undefined;
    }
    const obj = this.encrypt ? parser.getObj(this.encrypt.createCipherTransform(ref.num, ref.gen)) : parser.getObj();
    // Only an object that ends inside the window is whole; a stream is never taken.
    if (!isCmd(parser.getObj(), "endobj")) {
      return undefined;
    }
    if (obj instanceof Dict) {
      obj.objId = ref.toString();
    }
    this.#cacheMap.set(ref.num, obj);
    return obj;
  }
`;

// A ranged document's bytes are one file-sized array, of which only what was
// read is ever touched. The engine's allocator zero-fills a large block when it
// reuses freed memory, so a plain array made after another was freed costs the
// whole file in memory at once. A WebAssembly memory is fresh from the system
// every time and given back when collected. Files past its 4 GiB use a plain array.
const FILE_SIZED_BYTES = `function fileSizedBytes(length) {
  try {
    // Grown rather than made at full size: the engine counts growth towards its
    // next collection, which is what frees the memory of a closed document.
    const memory = new WebAssembly.Memory({ initial: 1 });
    const pages = Math.ceil(length / 65536);
    if (pages > 1) memory.grow(pages - 1);
    return new Uint8Array(memory.buffer, 0, length);
  } catch {
    return new Uint8Array(length);
  }
}
`;

const EDITS: Edit[] = [
  {
    name: "memory for a ranged document's bytes is defined",
    find: "class ChunkedStream extends Stream {\n",
    replace: `${FILE_SIZED_BYTES}class ChunkedStream extends Stream {\n`,
  },
  {
    name: "XRef reads a page-tree node on its own",
    find: "  getCatalogObj() {\n    return this.root;\n  }\n}",
    replace: `${XREF_METHODS}  getCatalogObj() {\n    return this.root;\n  }\n}`,
  },
  {
    name: "a ranged document's bytes live in memory of their own",
    find: "    super(new Uint8Array(length), 0, length, null);\n    this.chunkSize = chunkSize;",
    replace: "    super(fileSizedBytes(length), 0, length, null);\n    this.chunkSize = chunkSize;",
  },
  {
    name: "the page-tree walk fetches nodes alone",
    find: "const obj = await (pageDictCache.get(currentNode) || xref.fetchAsync(currentNode));",
    replace: "const obj = await (pageDictCache.get(currentNode) || xref.fetchNodeAsync(currentNode));",
  },
  {
    name: "the page-tree walk prefetches top-level kids alone",
    find: "pageDictCache.put(lastKid, xref.fetchAsync(lastKid));",
    replace: "pageDictCache.put(lastKid, xref.fetchNodeAsync(lastKid));",
  },
  ...IMAGE_FIT_EDITS,
];

/** The worker's source with the edits made; throws if any no longer applies exactly once. */
export function patchPdfWorker(source: string): string {
  let patched = source;
  for (const edit of EDITS) {
    const at = patched.indexOf(edit.find);
    if (at < 0 || patched.indexOf(edit.find, at + 1) >= 0) {
      throw new Error(`PDF.js worker edit "${edit.name}" no longer applies: update page/src/pdf/worker-edits/page-tree-edits.ts`);
    }
    patched = patched.slice(0, at) + edit.replace + patched.slice(at + edit.find.length);
  }
  return patched;
}

const WORKER_FILE = /[\\/]pdfjs-dist[\\/](legacy[\\/])?build[\\/]pdf\.worker\.mjs$/;

export function pdfjsWorkerPatch(): Plugin {
  return {
    name: "leafwend-pdfjs-worker-patch",
    enforce: "pre",
    transform(code, id) {
      if (!WORKER_FILE.test(id.split("?")[0])) return null;
      return { code: patchPdfWorker(code), map: null };
    },
  };
}
