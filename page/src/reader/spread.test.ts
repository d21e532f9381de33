import { describe, expect, it } from "vitest";
import {
  clampPan,
  clampSpread,
  coverOffset,
  firstPageOfSpread,
  fitSheet,
  pagesOfSpread,
  pagesPerSpread,
  spreadCount,
  spreadLabel,
  spreadOfPage,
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
