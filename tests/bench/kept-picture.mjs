// The reopen picture as files in a data folder, for the benchmarks that time
// opens with it and without: which are kept, their bytes, and putting them
// back or taking them away between runs.
import { mkdirSync, readdirSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { APP_ID } from "../e2e/harness.mjs";

export const spreadsFolder = (dataHome) => join(dataHome, APP_ID, "spreads");

/** Names of the kept pictures; none while the folder is absent. */
export function keptNames(dataHome) {
  try {
    return readdirSync(spreadsFolder(dataHome)).filter((name) => name.endsWith(".spread"));
  } catch {
    return [];
  }
}

/** The kept pictures as [name, bytes]. */
export const keptFiles = (dataHome) => keptNames(dataHome).map((name) => [name, readFileSync(join(spreadsFolder(dataHome), name))]);

/** Puts `files` back as the only kept pictures, or leaves none. */
export function setKeptFiles(dataHome, files, present) {
  const folder = spreadsFolder(dataHome);
  rmSync(folder, { recursive: true, force: true });
  if (!present) return;
  mkdirSync(folder, { recursive: true });
  for (const [name, bytes] of files) writeFileSync(join(folder, name), bytes);
}
