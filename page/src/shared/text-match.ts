// Finding a query in a page's text the way a reader expects: both sides in
// Unicode NFC (some producers write Hangul as decomposed jamo), letters without
// case, any run of white space matching any other, and words matched across the
// line breaks and end-of-line hyphens of the page. Optionally spaces are
// ignored altogether: Korean spacing varies, and recognised text often splits
// words into syllables. Pure; ranges are given in the raw text's offsets.

/** A page's text folded for matching, and where each of its units came from. */
export interface FoldedText {
  /** NFC, lower case. */
  readonly text: string;
  /**
   * Offset in the raw text of each unit of `text`, one more entry at the end
   * holding the raw length; null when the two line up one to one.
   */
  readonly source: Int32Array | null;
}

/** A match in the raw text: [start, end). */
export interface TextRange {
  start: number;
  end: number;
}

export interface PreparedQuery {
  /** The folded query: one space for each run of white space inside it, or none when spaces are ignored. */
  readonly text: string;
  readonly ignoreSpaces: boolean;
  /** Its pattern over folded page text, in pieces; made once for a whole book. */
  readonly pieces: readonly RegExp[];
}

const HANGUL = /[\u1100-\u11ff\u3130-\u318f\ua960-\ua97f\uac00-\ud7af\ud7b0-\ud7ff]/;

/** Queries with Hangul ignore spaces unless the reader says otherwise. */
export function prefersIgnoringSpaces(query: string): boolean {
  return HANGUL.test(query);
}

function isSpace(code: number): boolean {
  return (
    code === 32 ||
    (code >= 9 && code <= 13) ||
    code === 0xa0 ||
    code === 0x1680 ||
    (code >= 0x2000 && code <= 0x200a) ||
    code === 0x2028 ||
    code === 0x2029 ||
    code === 0x202f ||
    code === 0x205f ||
    code === 0x3000 ||
    code === 0xfeff
  );
}

/** Characters that never count: soft hyphens and zero-width joiners and spaces. */
function isIgnorable(code: number): boolean {
  return code === 0xad || (code >= 0x200b && code <= 0x200d) || code === 0x2060;
}

function isHyphen(code: number): boolean {
  return code === 0x2d || code === 0x2010;
}

/** A character with the marks and conjoining vowel and final jamo that NFC may fold into it. */
const CLUSTER = /[\s\S][\p{M}\u1160-\u11ff\ud7b0-\ud7ff]*/gu;

export function foldText(raw: string): FoldedText {
  // Most pages: already composed, and lower-casing keeps every unit in place.
  if (raw.normalize("NFC") === raw) {
    const lower = raw.toLowerCase();
    if (lower.length === raw.length) return { text: lower, source: null };
  }
  const parts: string[] = [];
  const sources: number[] = [];
  for (const match of raw.matchAll(CLUSTER)) {
    const folded = match[0].normalize("NFC").toLowerCase();
    parts.push(folded);
    for (let i = 0; i < folded.length; i++) sources.push(match.index);
  }
  sources.push(raw.length);
  return { text: parts.join(""), source: Int32Array.from(sources) };
}

/** The query folded and with its spaces settled, each unit of the query once. */
function queryUnits(query: string, ignoreSpaces: boolean): string {
  const folded = foldText(query).text;
  let out = "";
  let space = false;
  for (let i = 0; i < folded.length; i++) {
    const unit = folded[i];
    const code = unit.charCodeAt(0);
    if (isIgnorable(code)) continue;
    if (isSpace(code)) {
      space = out !== "";
      continue;
    }
    if (space && !ignoreSpaces) out += " ";
    space = false;
    out += unit;
  }
  return out;
}

// The pieces of a query's pattern. Page text may hold, between any two letters
// of a match, characters that never count, and a hyphen ending a line with the
// break after it; after a hyphen of the query itself, just the break.
const IGNORABLE = "[\\u00ad\\u200b-\\u200d\\u2060]*";
const SPACE_OR_IGNORABLE = "[\\s\\u00ad\\u200b-\\u200d\\u2060]*";
const LINE_END = `[^\\S\\n]*\\n${SPACE_OR_IGNORABLE}`;
const GAP = `${IGNORABLE}(?:[-\\u2010]${LINE_END})?${IGNORABLE}`;
const GAP_AFTER_HYPHEN = `${IGNORABLE}(?:${LINE_END})?`;
const GAP_NO_SPACES = `${SPACE_OR_IGNORABLE}(?:[-\\u2010]${LINE_END})?`;
const SPACE = `${IGNORABLE}\\s${SPACE_OR_IGNORABLE}`;

const escapeUnit = (unit: string) => `\\u${unit.charCodeAt(0).toString(16).padStart(4, "0")}`;

/** Units per piece of a long query's pattern: one pattern for 10,000 would overflow the engine's stack. */
export const PIECE_UNITS = 128;

/**
 * The query's pattern in pieces, each unit written as an escape: no character
 * of the query has a meaning in it, lone surrogates included. The first piece
 * finds candidates; each later one, anchored, carries on from where the one
 * before ended, starting with the gap before its first unit. Pieces break
 * only between two letters.
 */
function queryPieces(units: string, ignoreSpaces: boolean): RegExp[] {
  const sources: string[] = [];
  let source = "";
  let count = 0;
  for (let i = 0; i < units.length; i++) {
    const unit = units[i];
    const previous = units[i - 1];
    if (unit === " ") {
      source += SPACE;
    } else {
      if (previous !== undefined && previous !== " ") {
        if (ignoreSpaces) source += GAP_NO_SPACES;
        else source += isHyphen(previous.charCodeAt(0)) ? GAP_AFTER_HYPHEN : GAP;
      }
      source += escapeUnit(unit);
    }
    count += 1;
    const next = units[i + 1];
    if (count >= PIECE_UNITS && unit !== " " && next !== undefined && next !== " ") {
      sources.push(source);
      source = "";
      count = 0;
    }
  }
  sources.push(source);
  return sources.map((piece, k) => new RegExp(piece, k === 0 ? "g" : "y"));
}

/** null for a query with nothing to find (empty, only spaces). */
export function prepareQuery(query: string, ignoreSpaces: boolean): PreparedQuery | null {
  const text = queryUnits(query, ignoreSpaces);
  return text === "" ? null : { text, ignoreSpaces, pieces: queryPieces(text, ignoreSpaces) };
}

/** The raw offset of a folded one; `end` takes the end of the raw cluster the unit before came from. */
function rawOffset(folded: FoldedText, index: number, isEnd: boolean): number {
  const source = folded.source;
  if (source === null) return index;
  if (!isEnd || index === 0) return source[index];
  let j = index;
  while (j < source.length - 1 && source[j] === source[index - 1]) j++;
  return source[j];
}

/**
 * Every match of the query in the page, in order, none overlapping. Line
 * breaks in the raw text are "\n"; a hyphen before one is read both ways, as
 * a joined word and as a hyphenated one.
 */
export function findMatches(folded: FoldedText, query: PreparedQuery): TextRange[] {
  const found: TextRange[] = [];
  const text = folded.text;
  const [first, ...rest] = query.pieces;
  first.lastIndex = 0;
  for (let match = first.exec(text); match !== null; match = first.exec(text)) {
    let end = match.index + match[0].length;
    for (const piece of rest) {
      piece.lastIndex = end;
      end = piece.exec(text) === null ? -1 : piece.lastIndex;
      if (end < 0) break;
    }
    if (end < 0) {
      first.lastIndex = match.index + 1;
      continue;
    }
    found.push({ start: rawOffset(folded, match.index, false), end: rawOffset(folded, end, true) });
    first.lastIndex = end;
  }
  return found;
}

/** True when the text holds anything to find. */
export function hasText(folded: FoldedText): boolean {
  const text = folded.text;
  for (let i = 0; i < text.length; i++) {
    const code = text.charCodeAt(i);
    if (!isSpace(code) && !isIgnorable(code)) return true;
  }
  return false;
}
