/** One change to PDF.js's worker source: the text it expects, and what replaces it. */
export interface Edit {
  name: string;
  find: string;
  replace: string;
}
