// PDF.js's worker reads a page-tree node alone.
//
// Before a document opens, PDF.js visits every node of the page tree (to find
// the last page), and it fetches each node by loading the whole range chunk
// that holds it. In a scanned book the page objects lie between megabytes of
// images, so that is one 512 KiB chunk per page: 300 MiB read, and kept, before
// a 600-page book can show anything. Here a page-tree node whose chunk is not
// loaded is read on its own, a few KiB around it, and parsed from those bytes.
// Anything unexpected (a stream, an object that does not end inside the window,
// a compressed object) falls back to PDF.js's own fetch, so the tree is walked
// exactly as before: same pages, same order, same errors.
import type { EditFamily } from "./edit";
import { WINDOWS_KIND } from "../binary-data";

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
    const bytes = await this.#nodeWindow(manager, begin, end);
    if (!bytes || bytes.length <= start - begin) {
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
  #nodeWindows = null;
  // Windows asked for in the same turn (the walk asks for every top-level kid
  // at once) go to the page thread in one message when it can read them;
  // otherwise each goes alone through a range reader.
  #nodeWindow(manager, begin, end) {
    const handler = this.pdfManager.windowsHandler;
    if (!handler) {
      return this.#rangeReaderBytes(manager, begin, end);
    }
    if (!this.#nodeWindows) {
      const batch = this.#nodeWindows = [];
      queueMicrotask(() => {
        this.#nodeWindows = null;
        this.#sendWindows(handler, manager, batch);
      });
    }
    return new Promise(resolve => {
      this.#nodeWindows.push({ begin, end, resolve });
    });
  }
  async #sendWindows(handler, manager, batch) {
    let answers = null;
    try {
      answers = await handler.sendWithPromise("FetchBinaryData", {
        kind: "${WINDOWS_KIND}",
        ranges: batch.map(({ begin, end }) => [begin, end])
      });
    } catch (ex) {
      answers = null;
    }
    for (const [i, { begin, end, resolve }] of batch.entries()) {
      const bytes = Array.isArray(answers) ? answers[i] : null;
      resolve(bytes instanceof Uint8Array ? bytes : this.#rangeReaderBytes(manager, begin, end));
    }
  }
  async #rangeReaderBytes(manager, begin, end) {
    const reader = manager.pdfStream.getRangeReader(begin, end);
    if (!reader) {
      return null;
    }
    const parts = [];
    while (true) {
      const { value, done } = await reader.read();
      if (done) {
        break;
      }
      parts.push(value);
    }
    return arrayBuffersToBytes(parts);
  }
`;

export const PAGE_TREE_EDITS: EditFamily = {
  file: import.meta.url,
  edits: [
    {
      name: "XRef reads a page-tree node on its own",
      anchor: "  getCatalogObj() {\n    return this.root;\n  }\n}",
      insertBefore: XREF_METHODS,
    },
    {
      name: "a document's manager hands out its message handler for batched windows",
      anchor: "class BasePdfManager {\n  static #handlers = new Map();",
      insertAfter: "\n  get windowsHandler() {\n    return BasePdfManager.#handlers.get(this);\n  }",
    },
    {
      name: "the page-tree walk fetches nodes alone",
      anchor: "const obj = await (pageDictCache.get(currentNode) || xref.fetchAsync(currentNode));",
      at: "fetchAsync",
      replaceWith: "fetchNodeAsync",
    },
    {
      name: "the page-tree walk prefetches top-level kids alone",
      anchor: "pageDictCache.put(lastKid, xref.fetchAsync(lastKid));",
      at: "fetchAsync",
      replaceWith: "fetchNodeAsync",
    },
  ],
};
