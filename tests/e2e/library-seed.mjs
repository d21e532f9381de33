// Library documents written straight into a data folder before a start, and
// read back after it. The record's defaults repeat the page's new book: these
// scripts are plain Node and cannot import the page's TypeScript.
import { mkdirSync, readFileSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { APP_ID } from "./harness.mjs";

/** A book record as the page stores it; the title is the file name without ".pdf". */
export function record(path, fields = {}) {
  return {
    path,
    title: path.split("/").pop().replace(/\.pdf$/i, ""),
    addedAt: 1,
    lastOpenedAt: null,
    lastPage: 0,
    pageCount: null,
    pageAspect: null,
    isCoverSingle: true,
    finishedAt: null,
    ...fields,
  };
}

export function seedLibrary(dataHome, books, lastBookPath = null) {
  const folder = join(dataHome, APP_ID);
  mkdirSync(folder, { recursive: true });
  writeFileSync(join(folder, "library.json"), JSON.stringify({ version: 1, books, lastBookPath }));
}

export const storedLibrary = (dataHome) => JSON.parse(readFileSync(join(dataHome, APP_ID, "library.json"), "utf8"));

/** The data folder's stored covers. */
export const coverFolder = (dataHome) => join(dataHome, APP_ID, "covers");
