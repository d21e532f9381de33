import { describe, expect, it } from "vitest";
import {
  clampPan,
  clampSpread,
  coverOffset,
  firstPageOfSpread,
  fitSheet,
  pagesOfSpread,
  pagesPerSpread,
  shiftPairing,
  spreadCount,
  spreadLabel,
  spreadOfPage,
  startsAlone,
  type SpreadGeometry,
} from "./spread";

const book = (pageCount: number, isCoverSingle: boolean, isSinglePage = false): SpreadGeometry => ({
  pageCount,
  isSinglePage,
  isCoverSingle,
});

type Row = [pair: [number, number], label: string, firstPage: number];

describe("spreads of two-page books", () => {
  const cases: { name: string; geometry: SpreadGeometry; spreads: Row[]; spreadOfPages: number[] }[] = [
    {
      name: "five pages, lone cover",
      geometry: book(5, true),
      spreads: [
        [[-1, 0], "1 / 5쪽", 0],
        [[1, 2], "2-3 / 5쪽", 1],
        [[3, 4], "4-5 / 5쪽", 3],
      ],
      spreadOfPages: [0, 1, 1, 2, 2],
    },
    {
      name: "six pages, lone cover",
      geometry: book(6, true),
      spreads: [
        [[-1, 0], "1 / 6쪽", 0],
        [[1, 2], "2-3 / 6쪽", 1],
        [[3, 4], "4-5 / 6쪽", 3],
        [[5, -1], "6 / 6쪽", 5],
      ],
      spreadOfPages: [0, 1, 1, 2, 2, 3],
    },
    {
      name: "five pages, cover not alone",
      geometry: book(5, false),
      spreads: [
        [[0, 1], "1-2 / 5쪽", 0],
        [[2, 3], "3-4 / 5쪽", 2],
        [[4, -1], "5 / 5쪽", 4],
      ],
      spreadOfPages: [0, 0, 1, 1, 2],
    },
    {
      name: "six pages, cover not alone",
      geometry: book(6, false),
      spreads: [
        [[0, 1], "1-2 / 6쪽", 0],
        [[2, 3], "3-4 / 6쪽", 2],
        [[4, 5], "5-6 / 6쪽", 4],
      ],
      spreadOfPages: [0, 0, 1, 1, 2, 2],
    },
    {
      name: "one page, lone cover",
      geometry: book(1, true),
      spreads: [[[-1, 0], "1 / 1쪽", 0]],
      spreadOfPages: [0],
    },
    {
      name: "one page, cover not alone",
      geometry: book(1, false),
      spreads: [[[0, -1], "1 / 1쪽", 0]],
      spreadOfPages: [0],
    },
    {
      name: "two pages, lone cover",
      geometry: book(2, true),
      spreads: [
        [[-1, 0], "1 / 2쪽", 0],
        [[1, -1], "2 / 2쪽", 1],
      ],
      spreadOfPages: [0, 1],
    },
  ];

  describe.each(cases)("$name", ({ geometry, spreads, spreadOfPages }) => {
    it("counts its spreads", () => {
      expect(pagesPerSpread(geometry)).toBe(2);
      expect(spreadCount(geometry)).toBe(spreads.length);
    });

    it.each(spreads.map((row, spread) => ({ spread, row })))("spread $spread", ({ spread, row }) => {
      const [[left, right], label, firstPage] = row;
      expect(pagesOfSpread(geometry, spread)).toEqual({ left, right });
      expect(spreadLabel(geometry, spread)).toBe(label);
      expect(firstPageOfSpread(geometry, spread)).toBe(firstPage);
    });

    it("maps every page to its spread and back onto the same spread", () => {
      expect(spreadOfPages.map((_, page) => spreadOfPage(geometry, page))).toEqual(spreadOfPages);
      spreadOfPages.forEach((spread, page) => {
        const { left, right } = pagesOfSpread(geometry, spread);
        expect([left, right]).toContain(page);
      });
    });
  });
});

describe("single-page mode", () => {
  it.each([
    { pageCount: 5, isCoverSingle: true },
    { pageCount: 5, isCoverSingle: false },
    { pageCount: 6, isCoverSingle: true },
    { pageCount: 6, isCoverSingle: false },
  ])("$pageCount pages, lone cover $isCoverSingle: one spread per page", ({ pageCount, isCoverSingle }) => {
    const geometry = book(pageCount, isCoverSingle, true);
    expect(pagesPerSpread(geometry)).toBe(1);
    expect(coverOffset(geometry)).toBe(0);
    expect(spreadCount(geometry)).toBe(pageCount);
    for (let page = 0; page < pageCount; page++) {
      expect(pagesOfSpread(geometry, page)).toEqual({ left: page, right: -1 });
      expect(spreadLabel(geometry, page)).toBe(`${page + 1} / ${pageCount}쪽`);
      expect(spreadOfPage(geometry, page)).toBe(page);
      expect(firstPageOfSpread(geometry, page)).toBe(page);
    }
  });
});

describe("coverOffset", () => {
  it.each([
    [false, false, 0],
    [true, false, 1],
    [false, true, 0],
    [true, true, 0],
  ])("lone cover %s, single page %s gives %i", (isCoverSingle, isSinglePage, offset) => {
    expect(coverOffset(book(4, isCoverSingle, isSinglePage))).toBe(offset);
  });
});

describe("a book without pages", () => {
  it.each([book(0, true), book(0, false), book(0, true, true)])("has no spreads (%o)", (geometry) => {
    expect(spreadCount(geometry)).toBe(0);
    expect(pagesOfSpread(geometry, 0)).toEqual({ left: -1, right: -1 });
    expect(firstPageOfSpread(geometry, 0)).toBe(0);
    expect(spreadLabel(geometry, 0)).toBe("0 / 0쪽");
    for (const spread of [-5, 0, 1, 99]) expect(clampSpread(geometry, spread)).toBe(0);
  });
});

describe("clampSpread", () => {
  it.each([
    { name: "negative spread", geometry: book(6, true), spread: -1, expected: 0 },
    { name: "in range", geometry: book(6, true), spread: 2, expected: 2 },
    { name: "last spread", geometry: book(6, true), spread: 3, expected: 3 },
    { name: "past the end", geometry: book(6, true), spread: 4, expected: 3 },
    { name: "single page past the end", geometry: book(5, false, true), spread: 9, expected: 4 },
  ])("$name", ({ geometry, spread, expected }) => {
    expect(clampSpread(geometry, spread)).toBe(expected);
  });

  it("brings a remembered page beyond a shortened file to the last spread", () => {
    const geometry = book(5, true);
    const spread = spreadOfPage(geometry, 11);
    expect(spread).toBe(6);
    expect(clampSpread(geometry, spread)).toBe(2);
    expect(pagesOfSpread(geometry, clampSpread(geometry, spread))).toEqual({ left: 3, right: 4 });
  });
});

describe("switching the cover mode keeps the page", () => {
  it("page 3 of six moves from spread 2 to spread 1", () => {
    const page = firstPageOfSpread(book(6, true), 2);
    expect(page).toBe(3);
    const spread = spreadOfPage(book(6, false), page);
    expect(spread).toBe(1);
    expect(pagesOfSpread(book(6, false), spread)).toEqual({ left: 2, right: 3 });
  });
});

/** Every spread as "left|right", 1-based, "_" for an empty side. */
function layoutOf(geometry: SpreadGeometry): string {
  const side = (page: number) => (page < 0 ? "_" : String(page + 1));
  return Array.from({ length: spreadCount(geometry) }, (_, spread) => {
    const { left, right } = pagesOfSpread(geometry, spread);
    return `${side(left)}|${side(right)}`;
  }).join(" ");
}

describe("layouts of every setting", () => {
  type Case = [name: string, geometry: SpreadGeometry, layout: string];
  const g = (pageCount: number, isCoverSingle: boolean, isRightToLeft: boolean, lonePages: number[] = [], isSinglePage = false) => ({
    pageCount,
    isSinglePage,
    isCoverSingle,
    isRightToLeft,
    lonePages,
  });
  const onePage = (n: number) => Array.from({ length: n }, (_, i) => `${i + 1}|_`).join(" ");
  const cases: Case[] = [
    ["7, left to right", g(7, false, false), "1|2 3|4 5|6 7|_"],
    ["8, left to right", g(8, false, false), "1|2 3|4 5|6 7|8"],
    ["7, left to right, lone cover", g(7, true, false), "_|1 2|3 4|5 6|7"],
    ["8, left to right, lone cover", g(8, true, false), "_|1 2|3 4|5 6|7 8|_"],
    ["7, left to right, 4 alone", g(7, false, false, [4]), "1|2 3|_ _|4 5|6 7|_"],
    ["8, left to right, 4 alone", g(8, false, false, [4]), "1|2 3|_ _|4 5|6 7|8"],
    ["7, left to right, lone cover, 4 alone", g(7, true, false, [4]), "_|1 2|3 _|4 5|6 7|_"],
    ["8, left to right, lone cover, 4 alone", g(8, true, false, [4]), "_|1 2|3 _|4 5|6 7|8"],
    ["7, right to left", g(7, false, true), "2|1 4|3 6|5 _|7"],
    ["8, right to left", g(8, false, true), "2|1 4|3 6|5 8|7"],
    ["7, right to left, lone cover", g(7, true, true), "1|_ 3|2 5|4 7|6"],
    ["8, right to left, lone cover", g(8, true, true), "1|_ 3|2 5|4 7|6 _|8"],
    ["7, right to left, 4 alone", g(7, false, true, [4]), "2|1 _|3 4|_ 6|5 _|7"],
    ["8, right to left, 4 alone", g(8, false, true, [4]), "2|1 _|3 4|_ 6|5 8|7"],
    ["7, right to left, lone cover, 4 alone", g(7, true, true, [4]), "1|_ 3|2 4|_ 6|5 _|7"],
    ["8, right to left, lone cover, 4 alone", g(8, true, true, [4]), "1|_ 3|2 4|_ 6|5 8|7"],
    // One page at a time every other setting means nothing.
    ...[7, 8].flatMap((n) =>
      [false, true].flatMap((cover) =>
        [false, true].flatMap((rtl) =>
          [[], [4]].map((lone): Case => [`${n}, one page, cover ${cover}, rtl ${rtl}, lone ${lone}`, g(n, cover, rtl, lone, true), onePage(n)]),
        ),
      ),
    ),
    ["the example: lone cover, 10 alone", g(13, true, false, [10]), "_|1 2|3 4|5 6|7 8|9 _|10 11|12 13|_"],
    ["lone pages at both ends", g(8, true, false, [2, 8]), "_|1 _|2 3|4 5|6 7|_ _|8"],
    ["lone pages at both ends, right to left", g(8, true, true, [2, 8]), "1|_ 2|_ 4|3 6|5 _|7 8|_"],
    ["the last page alone after a pair", g(6, true, false, [6]), "_|1 2|3 4|5 _|6"],
    ["lone pages in a row", g(6, false, false, [3, 4, 5]), "1|2 _|3 _|4 _|5 6|_"],
    ["page 1 listed alone means nothing, cover not alone", g(4, false, false, [1, 2]), "1|_ _|2 3|4"],
    ["page 1 listed alone means nothing, lone cover", g(4, true, false, [1, 2]), "_|1 _|2 3|4"],
    ["lone page 2 beside a lone cover, right to left", g(4, true, true, [2]), "1|_ 2|_ 4|3"],
    ["lone pages past the end mean nothing", g(4, true, false, [5, 99]), "_|1 2|3 4|_"],
    ["one page, lone cover", g(1, true, false), "_|1"],
    ["one page, cover not alone", g(1, false, false), "1|_"],
    ["one page, lone cover, right to left", g(1, true, true), "1|_"],
    ["one page, cover not alone, right to left", g(1, false, true), "_|1"],
    ["one page, lone page listed", g(1, false, false, [2]), "1|_"],
    ["one page, one at a time, right to left", g(1, true, true, [], true), "1|_"],
    ["no pages", g(0, true, true, [2]), ""],
  ];

  it.each(cases)("%s", (_, geometry, layout) => {
    expect(layoutOf(geometry)).toBe(layout);
    // Whatever the layout, every page's spread shows it, so a change of setting keeps the page in view.
    for (let page = 0; page < geometry.pageCount; page++) {
      const { left, right } = pagesOfSpread(geometry, spreadOfPage(geometry, page));
      expect([left, right]).toContain(page);
    }
  });

  it("labels pages in number order, a lone page by itself", () => {
    const geometry = g(397, true, true, [10]);
    const labels = [0, 1, 4, 5, 6].map((spread) => spreadLabel(geometry, spread));
    expect(labels).toEqual(["1 / 397쪽", "2-3 / 397쪽", "8-9 / 397쪽", "10 / 397쪽", "11-12 / 397쪽"]);
    expect(firstPageOfSpread(geometry, 1)).toBe(1);
    expect(spreadLabel(g(397, true, true, [], true), 9)).toBe("10 / 397쪽");
  });
});

describe("pairing again from a page", () => {
  const g = (isCoverSingle: boolean, lonePages: number[], isSinglePage = false): SpreadGeometry => ({
    pageCount: 12,
    isSinglePage,
    isCoverSingle,
    lonePages,
  });

  it.each<[string, SpreadGeometry, number, ReturnType<typeof shiftPairing>, boolean, string]>([
    ["on 4-5 makes 4 stand alone and 5-6 pair", g(true, []), 2, { lonePages: [4] }, false, "_|1 2|3 _|4 5|6 7|8 9|10 11|12"],
    ["on lone 4 pairs it again", g(true, [4]), 2, { lonePages: [] }, true, "_|1 2|3 4|5 6|7 8|9 10|11 12|_"],
    ["keeps the other lone pages in order", g(true, [2, 9]), 3, { lonePages: [2, 5, 9] }, false, "_|1 _|2 3|4 _|5 6|7 8|_ _|9 10|11 12|_"],
    ["on the lone cover turns the cover setting off", g(true, [4]), 0, { isCoverSingle: false }, true, "1|2 3|_ _|4 5|6 7|8 9|10 11|12"],
    ["on 1-2 makes the cover stand alone", g(false, []), 0, { isCoverSingle: true }, false, "_|1 2|3 4|5 6|7 8|9 10|11 12|_"],
    ["a page left over before a lone page becomes lone", g(false, [4]), 1, { lonePages: [3, 4] }, false, "1|2 _|3 _|4 5|6 7|8 9|10 11|12"],
    ["one page at a time does nothing", g(true, [], true), 4, null, false, ""],
  ])("%s", (_, geometry, spread, change, alone, after) => {
    expect(startsAlone(geometry, spread)).toBe(alone);
    expect(shiftPairing(geometry, spread, 100)).toEqual(change);
    if (change === null) return;
    const next = { ...geometry, ...change };
    expect(layoutOf(next)).toBe(after);
    // The page the change was made on stays in view, first in its spread, and a second change undoes it.
    const page = firstPageOfSpread(geometry, spread);
    const there = spreadOfPage(next, page);
    expect(firstPageOfSpread(next, there)).toBe(page);
    expect(startsAlone(next, there)).toBe(!alone);
    expect(layoutOf({ ...next, ...shiftPairing(next, there, 100) })).toBe(layoutOf(geometry));
  });

  it("adds no lone page past the limit, but still removes one", () => {
    const geometry = g(true, [2, 3]);
    expect(shiftPairing(geometry, 3, 2)).toBeNull();
    expect(shiftPairing(geometry, 2, 2)).toEqual({ lonePages: [2] });
  });
});

describe("fitSheet", () => {
  it("fits a two-page spread by height and centres it across", () => {
    const box = fitSheet(1000, 700, 0.7 * 2);
    expect(box.width).toBeCloseTo(980, 9);
    expect(box.height).toBeCloseTo(700, 9);
    expect(box.left).toBeCloseTo(10, 9);
    expect(box.top).toBeCloseTo(0, 9);
  });

  it("fits a landscape page by width and centres it down", () => {
    const box = fitSheet(1000, 700, 1.5);
    expect(box.width).toBe(1000);
    expect(box.height).toBeCloseTo(666.667, 3);
    expect(box.left).toBe(0);
    expect(box.top).toBeCloseTo(16.667, 3);
  });

  it.each([
    [0, 700, 1.4],
    [1000, 0, 1.4],
    [1000, 700, 0],
    [-1, 700, 1.4],
    [1000, -1, 1.4],
    [1000, 700, -0.5],
    [Number.NaN, 700, 1.4],
  ])("gives the all-zero box for (%d, %d, %d)", (width, height, aspect) => {
    expect(fitSheet(width, height, aspect)).toEqual({ left: 0, top: 0, width: 0, height: 0 });
  });
});

describe("clampPan", () => {
  const box = { start: 10, size: 980, view: 1000 };

  it.each([0, -500, 300, -5000])("centres the sheet at zoom 1 whatever is proposed (%d)", (proposal) => {
    expect(clampPan(proposal, box.start, box.size, box.view, 1)).toBe(0);
  });

  it.each([
    [0, -20],
    [-500, -500],
    [-2000, -980],
    [-980, -980],
    [-20, -20],
  ])("keeps the view covered at zoom 2: %d gives %d", (proposal, expected) => {
    expect(clampPan(proposal, box.start, box.size, box.view, 2)).toBe(expected);
  });

  it("keeps the edges of the scaled box on or beyond the view edges", () => {
    for (const proposal of [-3000, -1000, -100, 0, 500]) {
      const offset = clampPan(proposal, box.start, box.size, box.view, 2);
      const shownStart = offset + box.start * 2;
      const shownEnd = shownStart + box.size * 2;
      expect(shownStart).toBeLessThanOrEqual(0);
      expect(shownEnd).toBeGreaterThanOrEqual(box.view);
    }
  });

  it.each([
    [1000, 700, 1.4],
    [1000, 700, 1.5],
    [640, 900, 0.7],
    [333, 211, 0.71],
  ])("gives 0 at zoom 1 on both axes of a box fitted into %d × %d", (width, height, aspect) => {
    const sheet = fitSheet(width, height, aspect);
    expect(clampPan(123, sheet.left, sheet.width, width, 1)).toBeCloseTo(0, 9);
    expect(clampPan(-45, sheet.top, sheet.height, height, 1)).toBeCloseTo(0, 9);
  });
});
