// The benchmark's large scanned book: 600 A4 pages of 2480 x 3508 grey JPEG
// scans made with img2pdf, about 1 GB, generated once and kept under /tmp
// (or LEAFWEND_BENCH_DIR). Run directly to make it ahead of a benchmark.
import { existsSync, mkdirSync, readFileSync, renameSync, rmSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { run } from "../e2e/harness.mjs";

export const BOOK_DIR = process.env.LEAFWEND_BENCH_DIR ?? "/tmp/leafwend-bench";
export const BOOK_RECIPE = { pages: 600, width: 2480, height: 3508, dpi: 300, variants: 4, quality: 85, version: 1 };
export const BOOK = join(BOOK_DIR, "scanned-book.pdf");
const RECIPE_FILE = join(BOOK_DIR, "scanned-book.json");

/** A few lines of "words" as a scanner sees a text page: dark boxes on paper. */
function textBlocks(seed) {
  let state = seed * 2654435761;
  const next = () => ((state = (state * 1103515245 + 12345) >>> 0) / 2 ** 32);
  const boxes = [];
  for (let y = 320; y < 3200; y += 72) {
    let x = 260 + Math.floor(next() * 40);
    while (x < 2150) {
      const word = 40 + Math.floor(next() * 220);
      boxes.push(`rectangle ${x},${y} ${Math.min(x + word, 2220)},${y + 34}`);
      x += word + 28;
    }
  }
  return boxes.join(" ");
}

/** The cached book, or a new one: a few noisy grey JPEG scans of about 1.8 MB, reused page after page. */
export function ensureBook() {
  const recipe = JSON.stringify(BOOK_RECIPE);
  if (existsSync(BOOK) && existsSync(RECIPE_FILE) && readFileSync(RECIPE_FILE, "utf8") === recipe) return false;
  rmSync(BOOK_DIR, { recursive: true, force: true });
  mkdirSync(BOOK_DIR, { recursive: true });
  const { width, height, dpi, variants, quality, pages } = BOOK_RECIPE;
  const scans = [];
  for (let v = 0; v < variants; v++) {
    const scan = join(BOOK_DIR, `scan-${v}.jpg`);
    run("convert", [
      "-size", `${width}x${height}`, "xc:#ece6da",
      "-fill", "#3a3632", "-draw", textBlocks(v + 1),
      "-seed", String(v + 1), "-attenuate", "0.5", "+noise", "Gaussian",
      "-colorspace", "Gray", "-units", "PixelsPerInch", "-density", String(dpi),
      "-quality", String(quality), scan,
    ]);
    scans.push(scan);
  }
  const partial = `${BOOK}.partial`;
  run("img2pdf", ["-o", partial, ...Array.from({ length: pages }, (_, i) => scans[i % variants])]);
  renameSync(partial, BOOK);
  writeFileSync(RECIPE_FILE, recipe);
  return true;
}

if (import.meta.url === `file://${process.argv[1]}`) {
  const started = Date.now();
  const made = ensureBook();
  console.log(`${BOOK}: ${made ? `generated in ${((Date.now() - started) / 1000).toFixed(1)} s` : "cached"}`);
}
