/**
 * One change to PDF.js's worker source. The anchor must occur exactly once in
 * the worker; the change is made at `at`, which must occur exactly once in the
 * anchor (the whole anchor when left out): text inserted before or after it,
 * or put in its place.
 */
export type Edit = {
  name: string;
  anchor: string;
  at?: string;
} & (
  | { insertBefore: string; insertAfter?: never; replaceWith?: never }
  | { insertAfter: string; insertBefore?: never; replaceWith?: never }
  | { replaceWith: string; insertBefore?: never; insertAfter?: never }
);

/** Edits with one purpose, and the file that defines them, which a failure names. */
export interface EditFamily {
  /** The defining module's `import.meta.url`. */
  file: string;
  edits: Edit[];
}
