import fc from "fast-check";
import { describe, expect, it } from "vitest";
import {
  clampSpread,
  firstPageOfSpread,
  NO_PAGE,
  pagesOfSpread,
  shiftPairing,
  spreadCount,
  spreadLabel,
  spreadOfPage,
  startsAlone,
  type SpreadGeometry,
} from "./spread";

// Small counts (0, 1, odd, even) come up often; large books now and then.
// Lone pages as stored: sorted and distinct, above 1, some of them past the end of the book.
const lonePages = fc.uniqueArray(fc.oneof(fc.integer({ min: 2, max: 12 }), fc.integer({ min: 2, max: 6000 })), { maxLength: 8 }).map((pages) => pages.sort((a, b) => a - b));
const geometry = fc.record({
  pageCount: fc.oneof({ weight: 4, arbitrary: fc.nat({ max: 9 }) }, { weight: 1, arbitrary: fc.nat({ max: 5000 }) }),
  isSinglePage: fc.boolean(),
  isCoverSingle: fc.boolean(),
  isRightToLeft: fc.boolean(),
  lonePages,
});

const geometryWithSpread = geometry
  .filter((g) => g.pageCount > 0)
  .chain((g) => fc.nat({ max: spreadCount(g) - 1 }).map((spread) => [g, spread] as const));

/** The pages of a spread in number order, whichever side each is on. */
function pagesOf(g: SpreadGeometry, spread: number): number[] {
  const { left, right } = pagesOfSpread(g, spread);
  return [left, right].filter((page) => page !== NO_PAGE).sort((a, b) => a - b);
}

describe("spread arithmetic properties", () => {
  it("puts every page in exactly one spread, in reading order, and leaves no spread empty", () => {
    fc.assert(
      fc.property(geometry, (g) => {
        const seen: number[] = [];
        const misplaced: string[] = [];
        for (let spread = 0; spread < spreadCount(g); spread++) {
          const pages = pagesOf(g, spread);
          if (pages.length === 0) misplaced.push(`spread ${spread} is empty`);
          for (const page of pages) {
            if (spreadOfPage(g, page) !== spread) misplaced.push(`page ${page} is in spread ${spread}`);
          }
          seen.push(...pages);
        }
        expect(misplaced).toEqual([]);
        expect(seen).toEqual(Array.from({ length: g.pageCount }, (_, page) => page));
        // Past either end there are no pages.
        expect(pagesOf(g, -1)).toEqual([]);
        expect(pagesOf(g, spreadCount(g))).toEqual([]);
      }),
      { numRuns: 300 },
    );
  });

  it("goes back to the same spread from its first page", () => {
    fc.assert(
      fc.property(geometryWithSpread, ([g, spread]) => {
        const first = firstPageOfSpread(g, spread);
        expect(first).toBeGreaterThanOrEqual(0);
        expect(first).toBeLessThan(g.pageCount);
        expect(spreadOfPage(g, first)).toBe(spread);
        expect(clampSpread(g, spread)).toBe(spread);
      }),
      { numRuns: 1000 },
    );
  });

  it("keeps the spread of any page when the other cover setting is tried and undone", () => {
    fc.assert(
      fc.property(geometryWithSpread, ([g, spread]) => {
        const other = { ...g, isCoverSingle: !g.isCoverSingle };
        const there = spreadOfPage(other, firstPageOfSpread(g, spread));
        const back = spreadOfPage(g, firstPageOfSpread(other, there));
        // The page kept is the first of the other spread, which is at most one page earlier.
        expect(Math.abs(back - spread)).toBeLessThanOrEqual(1);
        expect(there).toBeLessThan(spreadCount(other));
      }),
      { numRuns: 1000 },
    );
  });

  it("labels each spread with its own pages, numbered within the book", () => {
    fc.assert(
      fc.property(geometryWithSpread, ([g, spread]) => {
        const match = /^(\d+)(?:-(\d+))? \/ (\d+)쪽$/.exec(spreadLabel(g, spread));
        expect(match).not.toBeNull();
        const [, a, b, n] = match!;
        expect(Number(n)).toBe(g.pageCount);
        const shown = [a, b].filter((x) => x !== undefined).map(Number);
        expect(shown).toEqual(pagesOf(g, spread).map((page) => page + 1));
        for (const page of shown) {
          expect(page).toBeGreaterThanOrEqual(1);
          expect(page).toBeLessThanOrEqual(g.pageCount);
        }
      }),
      { numRuns: 1000 },
    );
  });

  it("clamps any spread, and any remembered page, into the book", () => {
    fc.assert(
      fc.property(geometry, fc.integer({ min: -1000, max: 10000 }), (g, value) => {
        const last = Math.max(0, spreadCount(g) - 1);
        const spread = clampSpread(g, value);
        expect(spread).toBeGreaterThanOrEqual(0);
        expect(spread).toBeLessThanOrEqual(last);
        if (value >= 0) {
          const fromPage = clampSpread(g, spreadOfPage(g, value));
          expect(fromPage).toBe(value < g.pageCount ? spreadOfPage(g, value) : last);
        }
      }),
      { numRuns: 1000 },
    );
  });

  it("sets right-to-left spreads as the mirror of left-to-right ones", () => {
    fc.assert(
      fc.property(geometry, (g) => {
        const ltr = { ...g, isRightToLeft: false };
        const rtl = { ...g, isRightToLeft: true };
        expect(spreadCount(rtl)).toBe(spreadCount(ltr));
        // One comparison of the whole book: an expect per spread made large books slow.
        const mirrored = [];
        const shown = [];
        for (let spread = 0; spread < spreadCount(g); spread++) {
          const { left, right } = pagesOfSpread(ltr, spread);
          mirrored.push(g.isSinglePage ? { left, right } : { left: right, right: left });
          shown.push(pagesOfSpread(rtl, spread));
        }
        expect(shown).toEqual(mirrored);
      }),
      { numRuns: 300 },
    );
  });

  it("gives each lone page in the book a spread of its own, on the side of a lone cover", () => {
    fc.assert(
      fc.property(geometry.filter((g) => !g.isSinglePage), (g) => {
        for (const number of g.lonePages) {
          if (number > g.pageCount) continue;
          const spread = spreadOfPage(g, number - 1);
          expect(pagesOfSpread(g, spread)).toEqual(g.isRightToLeft ? { left: number - 1, right: NO_PAGE } : { left: NO_PAGE, right: number - 1 });
          expect(startsAlone(g, spread)).toBe(true);
        }
      }),
      { numRuns: 300 },
    );
  });

  it("pairs again from any spread, keeping its first page in view, and undoes a new lone page", () => {
    fc.assert(
      fc.property(geometryWithSpread.filter(([g]) => !g.isSinglePage), ([g, spread]) => {
        const page = firstPageOfSpread(g, spread);
        const wasAlone = startsAlone(g, spread);
        const next = { ...g, ...shiftPairing(g, spread, 10_000) };
        const there = spreadOfPage(next, page);
        expect(pagesOf(next, there)).toContain(page);
        expect(startsAlone(next, there) && firstPageOfSpread(next, there) === page).toBe(!wasAlone);
        // A page no longer alone may join the page before it; one made alone goes back as it was.
        if (wasAlone) return;
        const back = { ...next, ...shiftPairing(next, there, 10_000) };
        expect(back.isCoverSingle).toBe(g.isCoverSingle);
        expect(back.lonePages).toEqual(g.lonePages);
      }),
      { numRuns: 500 },
    );
  });
});
