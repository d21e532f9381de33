// What the go-to field's text means: a page of this book, numbered from 1 as
// the page label counts them, or nothing.

/**
 * The 1-based page typed, or null when the text is not a whole number from 1
 * to the page count. Full-width digits (as an input method may give them) count.
 */
export function parsePageNumber(text: string, pageCount: number): number | null {
  const digits = text.normalize("NFKC").trim();
  if (!/^\d+$/.test(digits)) return null;
  const page = Number(digits);
  return Number.isSafeInteger(page) && page >= 1 && page <= pageCount ? page : null;
}
