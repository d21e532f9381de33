// PDF.js's worker keeps a ranged document's bytes in memory of their own.
//
// A ranged document's bytes are one file-sized array, of which only what was
// read is ever touched. The engine's allocator zero-fills a large block when it
// reuses freed memory, so a plain array made after another was freed costs the
// whole file in memory at once. A WebAssembly memory is fresh from the system
// every time and given back when collected. Files past its 4 GiB use a plain array.
//
// A closed document's memory goes back only at the engine's next collection,
// and nothing prompts one while pages are drawn: after a large book's open was
// replaced by a fresh one, both opens' bytes stayed for dozens of pages. So
// once a closed ranged document has let go of everything, a throwaway memory
// is grown by its file's size, reserved and never touched, which the engine
// counts towards its next collection.
import type { EditFamily } from "./edit";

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

const PROMPT_COLLECTION = `let closedRangedBytes = 0;
function promptCollection() {
  const pages = Math.ceil(closedRangedBytes / 65536);
  closedRangedBytes = 0;
  try {
    const memory = new WebAssembly.Memory({ initial: 1 });
    if (pages > 1) memory.grow(pages - 1);
    // As with a document's own: the engine counts the memory once its buffer is made.
    void memory.buffer;
  } catch {}
}
`;

export const RANGED_MEMORY_EDITS: EditFamily = {
  file: import.meta.url,
  edits: [
    {
      name: "memory for a ranged document's bytes is defined",
      anchor: "class ChunkedStream extends Stream {\n",
      insertBefore: FILE_SIZED_BYTES + PROMPT_COLLECTION,
    },
    {
      name: "a ranged document's bytes live in memory of their own",
      anchor: "    super(new Uint8Array(length), 0, length, null);\n    this.chunkSize = chunkSize;",
      at: "new Uint8Array(length)",
      replaceWith: "fileSizedBytes(length)",
    },
    {
      name: "a closing ranged document counts its bytes as to be collected",
      anchor: "    this.#loadedStreamCapability.reject(reason);\n  }\n}",
      at: "    this.#loadedStreamCapability.reject(reason);\n",
      insertAfter: "    closedRangedBytes += this.length;\n",
    },
    {
      name: "a document closed on the worker prompts the collection of its bytes",
      anchor: "      await Promise.all(waitOn);\n      handler.destroy();\n      handler = null;\n    });",
      at: "      handler = null;\n",
      insertAfter: "      promptCollection();\n",
    },
  ],
};
