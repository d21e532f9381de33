// What PDF.js's worker asks the page thread to read: its resources (character
// maps, standard fonts, the wasm decoders), and, for a file read in ranges,
// the page-tree windows its edited worker asks for in one message instead of
// one range reader each (worker-edits/page-tree-edits.ts).

/** The kind of a request for windows of the file. */
export const WINDOWS_KIND = "leafwendWindows";

/** [begin, end) byte ranges of the open file. */
export type Windows = readonly (readonly [number, number])[];
/** Each window's bytes, in the order asked. */
export type ReadWindows = (windows: Windows) => Promise<Uint8Array[]>;

interface Request {
  kind: string;
  filename?: string;
  ranges?: unknown;
}

type Bases = Record<string, string | null | undefined>;

/** What PDF.js calls each resource in its errors. */
const RESOURCE_NAMES: Record<string, string> = { cMapUrl: "CMap", standardFontDataUrl: "font", wasmUrl: "wasm" };

/** A window list as it came through the worker's message: pairs of whole numbers, begin before end. */
export function validWindows(ranges: unknown): Windows | null {
  if (!Array.isArray(ranges)) return null;
  for (const range of ranges) {
    if (!Array.isArray(range) || range.length !== 2) return null;
    const [begin, end] = range as unknown[];
    if (!Number.isSafeInteger(begin) || !Number.isSafeInteger(end) || (begin as number) < 0 || (end as number) <= (begin as number)) return null;
  }
  return ranges as Windows;
}

/**
 * A factory class for getDocument's BinaryDataFactory: resources are fetched
 * from our own origin as PDF.js does it, and windows are read with readWindows.
 */
export function binaryDataFactory(readWindows: ReadWindows) {
  return class WindowsAndResources {
    readonly #bases: Bases;

    constructor({ cMapUrl, standardFontDataUrl, wasmUrl }: Bases) {
      this.#bases = { cMapUrl, standardFontDataUrl, wasmUrl };
    }

    async fetch({ kind, filename, ranges }: Request): Promise<Uint8Array | Uint8Array[]> {
      if (kind === WINDOWS_KIND) {
        const windows = validWindows(ranges);
        if (!windows) throw new Error("잘못된 읽기 범위");
        return readWindows(windows);
      }
      const base = Object.hasOwn(this.#bases, kind) ? this.#bases[kind] : undefined;
      if (!base) throw new Error(`Ensure that the \`${kind}\` API parameter is provided.`);
      const url = `${base}${filename ?? ""}`;
      const response = await fetch(url).catch(() => null);
      if (!response?.ok) throw new Error(`Unable to load ${RESOURCE_NAMES[kind]} data at: ${url}`);
      return new Uint8Array(await response.arrayBuffer());
    }
  };
}
