import { describe, expect, it } from "vitest";
import { findMatches, foldText, hasText, PIECE_UNITS, prefersIgnoringSpaces, prepareQuery } from "./text-match";

/** The raw text of each match. */
function found(page: string, query: string, ignoreSpaces = false): string[] {
  const prepared = prepareQuery(query, ignoreSpaces);
  if (prepared === null) return [];
  return findMatches(foldText(page), prepared).map(({ start, end }) => page.slice(start, end));
}

const decomposed = (text: string) => text.normalize("NFD");

describe("findMatches", () => {
  it.each([
    // [what, page text, query, ignore spaces, raw text of each match]
    ["plain", "the cat sat on the mat", "at", false, ["at", "at", "at"]],
    ["Latin without case", "Free Culture, FREE culture", "free culture", false, ["Free Culture", "FREE culture"]],
    ["Latin with accents, composed page and decomposed query", "Café au lait", decomposed("CAFÉ"), false, ["Café"]],
    ["decomposed Hangul page, composed query", decomposed("자유 문화를 읽는다"), "문화", false, [decomposed("문화")]],
    ["decomposed Hangul with a final jamo", decomposed("각각의 책"), "각", false, [decomposed("각"), decomposed("각")]],
    ["a run of spaces matches one space", "free   culture", "free culture", false, ["free   culture"]],
    ["one space matches a run, tabs and no-break spaces", "free\t\u00a0culture", "free  culture", false, ["free\t\u00a0culture"]],
    ["across a line break", "the free\nculture of", "free culture", false, ["free\nculture"]],
    ["no space where the page has one", "free culture", "freeculture", false, []],
    ["a space where the page has none", "freeculture", "free culture", false, []],
    ["hyphenated at a line end, joined", "the infor-\nmation age", "information", false, ["infor-\nmation"]],
    ["hyphenated at a line end, as a hyphen", "a well-\nknown case", "well-known", false, ["well-\nknown"]],
    ["hyphen and spaces before the break", "Creative Com- \n mons", "commons", false, ["Com- \n mons"]],
    ["a hyphen inside a line is kept", "infor-mation", "information", false, []],
    ["a hyphen inside a line matches itself", "e-mail and email", "e-mail", false, ["e-mail"]],
    ["soft hyphens never count", "infor\u00admation", "information", false, ["infor\u00admation"]],
    ["regular-expression characters are plain", "a (b) [c]* d.e $1 a+b", "[c]*", false, ["[c]*"]],
    ["dots are not wildcards", "axb a.b", "a.b", false, ["a.b"]],
    ["spaces ignored: syllables of recognised text", "자 유 문 화", "자유문화", true, ["자 유 문 화"]],
    ["spaces ignored: spacing that differs", "자유 문화를", "자유문 화", true, ["자유 문화"]],
    ["spaces ignored: across a line break", "자유\n문화", "자유문화", true, ["자유\n문화"]],
    ["spaces ignored: Latin too", "free cul ture", "freeculture", true, ["free cul ture"]],
    ["matches never overlap", "aaaa", "aa", false, ["aa", "aa"]],
    ["only spaces finds nothing", "a b c", "   ", false, []],
    ["empty finds nothing", "a b c", "", false, []],
    ["leading and trailing spaces of the query do not count", "free culture", "  culture ", false, ["culture"]],
    ["longer than the page", "short", "a much longer query", false, []],
  ])("%s", (_what, page, query, ignoreSpaces, expected) => {
    expect(found(page, query, ignoreSpaces)).toEqual(expected);
  });

  it("a query's case folding that changes its length still maps back to the page", () => {
    // "İ" lower-cases to two units.
    const page = "İstanbul and istanbul";
    expect(found(page, "İSTANBUL")).toEqual(["İstanbul"]);
    expect(found(page, "bul")).toEqual(["bul", "bul"]);
  });

  it("lone surrogates and a 10,000-character query neither throw nor match by accident", () => {
    const page = "a\ud800b c\udc00d ".repeat(50);
    expect(found(page, "\ud800")).toHaveLength(50);
    expect(found(page, "x".repeat(10_000))).toEqual([]);
    const long = page.repeat(40);
    expect(found(long, long.slice(0, 10_000))).toHaveLength(1);
  });

  it("a query longer than one piece of its pattern matches across pieces, spaces, line breaks and hyphens", () => {
    const words = Array.from({ length: 120 }, (_, i) => `word${i}`);
    // Line breaks every 7 words, and two words hyphenated across a line end.
    const page = words
      .map((word, i) => (i === 40 || i === 90 ? `${word.slice(0, 3)}-\n${word.slice(3)}` : word))
      .map((word, i) => (i % 7 === 6 ? `${word}\n` : `${word} `))
      .join("");
    const query = words.join(" ");
    expect(query.length).toBeGreaterThan(3 * PIECE_UNITS);
    expect(found(page, query)).toEqual([page.trimEnd()]);
    // A page where only the start of the query stands, then the whole of it.
    const start = words.slice(0, 60).join(" ");
    expect(found(`${start} other ${page}`, query)).toEqual([page.trimEnd()]);
    expect(found(page, `${query} more`)).toEqual([]);
  });

  it("a page of 100,000 items' worth of text is searched in well under a second", () => {
    const page = "word ".repeat(100_000);
    const started = performance.now();
    expect(found(page, "word")).toHaveLength(100_000);
    expect(performance.now() - started).toBeLessThan(1000);
  });
});

describe("prefersIgnoringSpaces", () => {
  it.each([
    ["자유 문화", true],
    [decomposed("문화"), true],
    ["ㄱ", true],
    ["free culture", false],
    ["漢字", false],
    ["", false],
  ])("%s → %s", (query, expected) => {
    expect(prefersIgnoringSpaces(query)).toBe(expected);
  });
});

describe("hasText", () => {
  it.each([
    ["", false],
    [" \n\t\u00a0", false],
    ["\u00ad\u200b", false],
    [" a ", true],
  ])("%j → %s", (text, expected) => {
    expect(hasText(foldText(text))).toBe(expected);
  });
});
