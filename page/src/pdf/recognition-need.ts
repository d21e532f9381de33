// Whether a page needs its text recognised: it has no text to speak of, and
// it draws an image over most of itself (a scan). A page with a text layer,
// a blank page or one of drawings alone needs none. The checks are pure over
// the page's text runs and its operator list; reading those is pageNeed's.
import type { TextRun } from "./page-text";
import { multiply, type Matrix } from "./matrix";

/** A page with fewer letters than this in its text layer counts as one without text. */
export const MIN_TEXT_CHARACTERS = 16;
/** An image covering at least this share of the page makes it a scan. */
export const MIN_IMAGE_COVER = 0.5;

/** The operator numbers the check reads (PDF.js's OPS). */
export interface ImageOps {
  save: number;
  restore: number;
  transform: number;
  paintFormXObjectBegin: number;
  paintFormXObjectEnd: number;
  /** Operators that draw an image into the unit square of the current transform. */
  images: readonly number[];
}

export interface OperatorList {
  fnArray: readonly number[];
  argsArray: readonly unknown[];
}

export function hasLittleText(runs: readonly TextRun[]): boolean {
  let letters = 0;
  for (const run of runs) {
    for (const character of run.text) {
      if (character.trim() !== "" && ++letters >= MIN_TEXT_CHARACTERS) return false;
    }
  }
  return true;
}

function isMatrix(value: unknown): value is number[] {
  return (Array.isArray(value) || ArrayBuffer.isView(value)) && (value as ArrayLike<unknown>).length === 6;
}

/**
 * The largest share of the page that one image covers: each image's unit
 * square through the transforms in force, its bounding box clipped to the page
 * (`view`: [x0, y0, x1, y1] of the page's box in user space).
 */
export function largestImageCover(list: OperatorList, ops: ImageOps, view: readonly number[]): number {
  const [vx0, vy0, vx1, vy1] = [Math.min(view[0], view[2]), Math.min(view[1], view[3]), Math.max(view[0], view[2]), Math.max(view[1], view[3])];
  const pageArea = (vx1 - vx0) * (vy1 - vy0);
  if (!(pageArea > 0)) return 0;
  const images = new Set(ops.images);
  let current: Matrix = [1, 0, 0, 1, 0, 0];
  const saved: Matrix[] = [];
  let largest = 0;
  const count = Math.min(list.fnArray.length, list.argsArray.length);
  for (let i = 0; i < count; i++) {
    const fn = list.fnArray[i];
    const args = list.argsArray[i] as unknown[] | null;
    if (fn === ops.save) {
      saved.push(current);
    } else if (fn === ops.restore) {
      current = saved.pop() ?? current;
    } else if (fn === ops.transform && args && args.length === 6) {
      current = multiply(current, args as number[]);
    } else if (fn === ops.paintFormXObjectBegin) {
      saved.push(current);
      if (args && isMatrix(args[0])) current = multiply(current, Array.from(args[0] as ArrayLike<number>));
    } else if (fn === ops.paintFormXObjectEnd) {
      current = saved.pop() ?? current;
    } else if (images.has(fn)) {
      const xs = [0, 1, 0, 1].map((x, k) => x * current[0] + (k >> 1) * current[2] + current[4]);
      const ys = [0, 1, 0, 1].map((x, k) => x * current[1] + (k >> 1) * current[3] + current[5]);
      const width = Math.min(vx1, Math.max(...xs)) - Math.max(vx0, Math.min(...xs));
      const height = Math.min(vy1, Math.max(...ys)) - Math.max(vy0, Math.min(...ys));
      if (width > 0 && height > 0) largest = Math.max(largest, (width * height) / pageArea);
    }
  }
  return largest;
}
