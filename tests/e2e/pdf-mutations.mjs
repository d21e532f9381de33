// Damaged PDFs for the robustness test and benchmark: the corpus's own broken
// files, and good ones cut short or with bytes flipped by a seeded generator,
// so a failing case comes back the same on every run.
import { readFileSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { CORPUS } from "./harness.mjs";

/** Corpus files its README lists as damaged or password-protected. */
export const DAMAGED_CORPUS = ["scan-bad.pdf", "helloworld-bad.pdf", "xref_command_missing.pdf", "issue6010_1.pdf"];

/** A small, fast generator (mulberry32): the same seed gives the same numbers. */
export function seededRandom(seed) {
  let state = seed >>> 0;
  return () => {
    state = (state + 0x6d2b79f5) >>> 0;
    let t = state;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
}

/**
 * Ten cut points: nine spread over the file (cross-reference table and trailer
 * gone, objects cut in half) and one just before the end (only "%%EOF" lost).
 */
export function cutPoints(size) {
  const points = Array.from({ length: 9 }, (_, i) => Math.floor((size * (i + 1)) / 10));
  points.push(Math.max(0, size - 7));
  return points;
}

/** A copy with `count` bytes changed at random places, each to a different value. */
export function flipBytes(bytes, seed, count) {
  const random = seededRandom(seed);
  const copy = Buffer.from(bytes);
  for (let i = 0; i < count && copy.length > 0; i++) {
    const at = Math.floor(random() * copy.length);
    copy[at] ^= 1 + Math.floor(random() * 255);
  }
  return copy;
}

/** Flip runs: seed and how many bytes change. */
export function flipRuns(runs, counts = [1, 8, 64]) {
  return Array.from({ length: runs }, (_, i) => ({ seed: 1000 + i, count: counts[i % counts.length] }));
}

/**
 * Writes the mutations of each named corpus file into `folder` (never into the
 * corpus) and gives { name, path, source } for each, the damaged corpus files
 * first (copied as they are). `cuts` picks cut points by index; null takes all ten.
 */
export function writeMutations(folder, { damaged = DAMAGED_CORPUS, sources = [], cuts = null, flips = flipRuns(5) } = {}) {
  const files = [];
  const write = (name, source, bytes) => {
    const path = join(folder, name);
    writeFileSync(path, bytes);
    files.push({ name, path, source });
  };
  for (const name of damaged) write(name, name, readFileSync(join(CORPUS, name)));
  for (const source of sources) {
    const bytes = readFileSync(join(CORPUS, source));
    const stem = source.replace(/\.pdf$/i, "");
    const points = cutPoints(bytes.length);
    for (const point of cuts === null ? points : cuts.map((index) => points[index])) {
      write(`${stem}.cut-${point}.pdf`, source, bytes.subarray(0, point));
    }
    for (const { seed, count } of flips) {
      write(`${stem}.flip-${count}x-seed${seed}.pdf`, source, flipBytes(bytes, seed, count));
    }
  }
  return files;
}
