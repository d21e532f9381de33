// The name a cover is stored under: a hash of the file's path and version, so
// a changed file (new size or time) gets a fresh cover.
import type { FileFacts } from "./commands";

const OFFSET_BASIS = 0xcbf29ce484222325n;
const PRIME = 0x100000001b3n;
const MASK = 0xffffffffffffffffn;

const encoder = new TextEncoder();

/** FNV-1a 64 of the UTF-8 bytes, as 16 lowercase hexadecimal digits. */
export function fnv1a64(text: string): string {
  let hash = OFFSET_BASIS;
  for (const byte of encoder.encode(text)) {
    hash = ((hash ^ BigInt(byte)) * PRIME) & MASK;
  }
  return hash.toString(16).padStart(16, "0");
}

/** {path} is the record's stored path, never its path key. */
export function coverKey(path: string, facts: FileFacts): string {
  return fnv1a64(`${path}|${facts.size}|${facts.modifiedMs}`);
}
