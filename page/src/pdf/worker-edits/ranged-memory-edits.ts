// PDF.js's worker keeps a ranged document's bytes in memory of their own.
//
// A ranged document's bytes are one file-sized array, of which only what was
// read is ever touched. The engine's allocator zero-fills a large block when it
// reuses freed memory, so a plain array made after another was freed costs the
// whole file in memory at once. A WebAssembly memory is fresh from the system
// every time and given back when collected. Files past its 4 GiB use a plain array.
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

export const RANGED_MEMORY_EDITS: EditFamily = {
  file: import.meta.url,
  edits: [
    {
      name: "memory for a ranged document's bytes is defined",
      anchor: "class ChunkedStream extends Stream {\n",
      insertBefore: FILE_SIZED_BYTES,
    },
    {
      name: "a ranged document's bytes live in memory of their own",
      anchor: "    super(new Uint8Array(length), 0, length, null);\n    this.chunkSize = chunkSize;",
      at: "new Uint8Array(length)",
      replaceWith: "fileSizedBytes(length)",
    },
  ],
};
