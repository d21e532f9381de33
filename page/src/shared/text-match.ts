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
  /** The folded query as matched: one space for each run of white space, or none when spaces are ignored. */
  readonly text: string;
  readonly ignoreSpaces: boolean;
}

const HANGUL = /[\u1100-\u11ff\u3130-\u318f\ua960-\ua97f\uac00-\ud7af\ud7b0-\ud7ff]/;

/** Queries with Hangul ignore spaces unless the reader says otherwise. */
export function prefersIgnoringSpaces(query: string): boolean {
  return HANGUL.test(query);
}

export function isSpace(code: number): boolean {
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

const LINE_BREAK = 10;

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

/** The text that is matched, with the folded offset of each unit; `joinHyphens` drops end-of-line hyphens. */
interface Stream {
  text: string;
  at: Int32Array;
}

/**
 * A hyphen between a letter and a line break: the break is dropped, and with
 * `joinHyphens` the hyphen too ("infor-\nmation" reads "information").
 * Returns the offset after the break, or -1 when this is no such hyphen.
 */
function hyphenBreakEnd(text: string, i: number): number {
  if (i === 0 || isSpace(text.charCodeAt(i - 1)) || !isHyphen(text.charCodeAt(i))) return -1;
  let j = i + 1;
  let broke = false;
  while (j < text.length && (isSpace(text.charCodeAt(j)) || isIgnorable(text.charCodeAt(j)))) {
    if (text.charCodeAt(j) === LINE_BREAK) broke = true;
    j++;
  }
  return broke && j < text.length ? j : -1;
}

function buildStream(text: string, ignoreSpaces: boolean, joinHyphens: boolean | null): Stream {
  const codes = new Uint16Array(text.length);
  const at = new Int32Array(text.length + 1);
  let n = 0;
  let i = 0;
  while (i < text.length) {
    const code = text.charCodeAt(i);
    if (isIgnorable(code)) {
      i++;
      continue;
    }
    if (joinHyphens !== null) {
      const after = hyphenBreakEnd(text, i);
      if (after >= 0) {
        if (!joinHyphens) {
          codes[n] = code;
          at[n++] = i;
        }
        i = after;
        continue;
      }
    }
    if (isSpace(code)) {
      if (!ignoreSpaces && n > 0 && codes[n - 1] !== 32) {
        codes[n] = 32;
        at[n++] = i;
      }
      i++;
      continue;
    }
    codes[n] = code;
    at[n++] = i;
    i++;
  }
  at[n] = text.length;
  let out = "";
  for (let from = 0; from < n; from += 8192) out += String.fromCharCode(...codes.subarray(from, Math.min(n, from + 8192)));
  return { text: out, at: at.subarray(0, n + 1) };
}

/** null for a query with nothing to find (empty, only spaces). */
export function prepareQuery(query: string, ignoreSpaces: boolean): PreparedQuery | null {
  const stream = buildStream(foldText(query).text, ignoreSpaces, null);
  const text = stream.text.endsWith(" ") ? stream.text.slice(0, -1) : stream.text;
  return text === "" ? null : { text, ignoreSpaces };
}

function hasHyphenBreak(text: string): boolean {
  for (let i = text.indexOf("\n"); i > 0; i = text.indexOf("\n", i + 1)) {
    let j = i - 1;
    while (j > 0 && isSpace(text.charCodeAt(j))) j--;
    if (isHyphen(text.charCodeAt(j))) return true;
  }
  return false;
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

function streamMatches(folded: FoldedText, stream: Stream, query: string, into: TextRange[]): void {
  if (query.length > stream.text.length) return;
  for (let s = stream.text.indexOf(query); s >= 0; s = stream.text.indexOf(query, s + query.length)) {
    const start = rawOffset(folded, stream.at[s], false);
    const end = rawOffset(folded, stream.at[s + query.length - 1] + 1, true);
    into.push({ start, end });
  }
}

/**
 * Every match of the query in the page, in order, none overlapping. Line
 * breaks in the raw text are "\n"; a hyphen before one is read both ways, as
 * a joined word and as a hyphenated one.
 */
export function findMatches(folded: FoldedText, query: PreparedQuery): TextRange[] {
  const found: TextRange[] = [];
  const text = folded.text;
  if (!hasHyphenBreak(text)) {
    streamMatches(folded, buildStream(text, query.ignoreSpaces, null), query.text, found);
    return found;
  }
  streamMatches(folded, buildStream(text, query.ignoreSpaces, true), query.text, found);
  streamMatches(folded, buildStream(text, query.ignoreSpaces, false), query.text, found);
  found.sort((a, b) => a.start - b.start || b.end - a.end);
  const kept: TextRange[] = [];
  for (const range of found) {
    const last = kept.at(-1);
    if (last === undefined || range.start >= last.end) kept.push(range);
  }
  return kept;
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
