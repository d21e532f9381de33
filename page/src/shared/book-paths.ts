// What a book's path decides: its identity key and its default title.

const WINDOWS_ROOTED = /^(?:[A-Za-z]:[\\/]|\\\\)/;

/**
 * Drive-letter and UNC paths name the same file whatever their case or
 * slashes; any other path is compared exactly.
 */
export function pathKey(path: string): string {
  if (!WINDOWS_ROOTED.test(path)) return path;
  // toLowerCase is the full, locale-independent Unicode mapping.
  return path.replaceAll("/", "\\").toLowerCase();
}

/** Scanner leftovers cut from the end of a file name, tried in this order. */
export const titleSuffixes: readonly string[] = ["_고급_OCR", "_OCR", " OCR", "(OCR)"];

// Spelled out rather than \s so the set cannot drift with the engine's Unicode tables.
const WHITE_SPACE = "\\t\\n\\v\\f\\r \\u00a0\\u1680\\u2000-\\u200a\\u2028\\u2029\\u202f\\u205f\\u3000\\ufeff";
const WHITE_SPACE_RUN = new RegExp(`[${WHITE_SPACE}]+`, "g");
const WHITE_SPACE_ENDS = new RegExp(`^[${WHITE_SPACE}]+|[${WHITE_SPACE}]+$`, "g");

function endsWithIgnoringCase(text: string, suffix: string): boolean {
  return text.length >= suffix.length && text.slice(text.length - suffix.length).toLowerCase() === suffix.toLowerCase();
}

export function titleFromPath(path: string): string {
  const baseName = path.slice(Math.max(path.lastIndexOf("/"), path.lastIndexOf("\\")) + 1);
  let name = endsWithIgnoringCase(baseName, ".pdf") ? baseName.slice(0, -4) : baseName;
  const suffix = titleSuffixes.find((candidate) => candidate.length < name.length && endsWithIgnoringCase(name, candidate));
  if (suffix !== undefined) name = name.slice(0, -suffix.length);
  const title = name.replaceAll("_", " ").replace(WHITE_SPACE_RUN, " ").replace(WHITE_SPACE_ENDS, "");
  return title !== "" ? title : baseName;
}
