import { describe, expect, it, vi } from "vitest";
import { cleanTitle, OUTLINE_LIMITS, resolveOutline, type OutlineEntry, type OutlineSource } from "./outline";

interface Item {
  title?: unknown;
  dest?: unknown;
  items?: unknown;
}

const ref = (num: number) => ({ num, gen: 0 });

/** A document of `numPages` pages whose page i is object 100 + i; named destinations point at pages by name. */
function source(outline: unknown, options: { numPages?: number; names?: Record<string, unknown> } = {}): OutlineSource & {
  asked: { names: string[]; refs: number[] };
} {
  const numPages = options.numPages ?? 10;
  const asked = { names: [] as string[], refs: [] as number[] };
  return {
    numPages,
    asked,
    getOutline: async () => outline,
    getDestination: async (name: string) => {
      asked.names.push(name);
      return options.names?.[name] ?? null;
    },
    getPageIndex: async ({ num }) => {
      asked.refs.push(num);
      if (num < 100 || num >= 100 + numPages) throw new Error("The reference does not point to a /Page dictionary.");
      return num - 100;
    },
  };
}

/** Titles and pages only, children nested, for comparing. */
function shape(entries: OutlineEntry[]): unknown[] {
  return entries.map((e) => (e.children.length ? [e.title, e.page, shape(e.children)] : [e.title, e.page]));
}

describe("resolveOutline", () => {
  it("resolves references, names and page numbers to 0-based pages, keeping the tree", async () => {
    const outline: Item[] = [
      { title: "표지", dest: [ref(100), { name: "Fit" }] },
      {
        title: "1장",
        dest: "chapter-1",
        items: [
          { title: "1.1", dest: [ref(104), { name: "XYZ" }, 0, 800, null] },
          { title: "1.2", dest: [6, { name: "Fit" }] },
        ],
      },
    ];
    const pdf = source(outline, { names: { "chapter-1": [ref(103), { name: "Fit" }] } });
    expect(shape(await resolveOutline(pdf))).toEqual([
      ["표지", 0],
      ["1장", 3, [["1.1", 4], ["1.2", 6]]],
    ]);
  });

  it("asks for each page reference and each name once", async () => {
    const outline = Array.from({ length: 50 }, (_, i) => ({ title: `${i}`, dest: i % 2 ? "same" : [ref(101), null] }));
    const pdf = source(outline, { names: { same: [ref(101)] } });
    const entries = await resolveOutline(pdf);
    expect(entries.every((e) => e.page === 1)).toBe(true);
    expect(pdf.asked).toEqual({ names: ["same"], refs: [101] });
  });

  it.each<[string, unknown, Record<string, unknown>?]>([
    ["a reference to an object that is not a page", [ref(7), null]],
    ["a reference past the last page", [ref(100 + 10), null]],
    ["a page number past the last page", [10, null]],
    ["a negative page number", [-1, null]],
    ["a fractional page number", [1.5, null]],
    ["a name that is not in the document", "missing"],
    ["a name whose destination is empty", "empty", { empty: [] }],
    ["a name whose destination names a missing page", "gone", { gone: [ref(5000)] }],
    ["no destination (a link to a web page)", null],
    ["a destination of the wrong kind", { page: 1 }],
    ["a reference with a broken number", [{ num: "1", gen: 0 }, null]],
  ])("gives %s no page, and keeps the entry", async (_, dest, names) => {
    const pdf = source([{ title: "항목", dest }, { title: "다음", dest: [ref(102)] }], { names });
    expect(shape(await resolveOutline(pdf))).toEqual([
      ["항목", null],
      ["다음", 2],
    ]);
  });

  it.each<[string, OutlineSource]>([
    ["no outline", source(null)],
    ["an outline that is not a list", source({ items: [] })],
    ["a failing getOutline", { ...source([]), getOutline: async () => Promise.reject(new Error("bad /Outlines")) }],
    [
      "a getOutline that throws at once",
      {
        ...source([]),
        getOutline: () => {
          throw new TypeError("not a function");
        },
      },
    ],
    ["a proxy without methods (a test's own)", {} as OutlineSource],
  ])("reads %s as an empty outline", async (_, pdf) => {
    await expect(resolveOutline(pdf)).resolves.toEqual([]);
  });

  it("skips items that are not records and lookups that throw", async () => {
    const pdf = source([null, 5, "x", { title: "살아남음", dest: "boom" }]);
    pdf.getDestination = () => {
      throw new Error("sync failure");
    };
    expect(shape(await resolveOutline(pdf))).toEqual([["살아남음", null]]);
  });

  it("visits an item seen before only once: a cycle ends", async () => {
    const root: Item = { title: "루트", dest: [ref(100)] };
    const child: Item = { title: "자식", dest: [ref(101)], items: [root] };
    root.items = [child, root];
    const entries = await resolveOutline(source([root, child]));
    expect(shape(entries)).toEqual([["루트", 0, [["자식", 1]]]]);
  });

  it("shows every one of 10,000 entries", async () => {
    const outline = Array.from({ length: 100 }, (_, i) => ({
      title: `장 ${i}`,
      dest: [ref(100 + (i % 10))],
      items: Array.from({ length: 99 }, (_, j) => ({ title: `절 ${i}.${j}`, dest: [j % 10] })),
    }));
    const entries = await resolveOutline(source(outline));
    const count = entries.reduce((sum, e) => sum + 1 + e.children.length, 0);
    expect(count).toBe(10_000);
    expect(entries[99].children[98]).toEqual({ title: "절 99.98", page: 8, children: [] });
  });

  it("leaves out entries past the limits of count and depth", async () => {
    const many = Array.from({ length: 30 }, (_, i) => ({ title: `${i}`, dest: [0] }));
    const limits = { ...OUTLINE_LIMITS, entries: 12, depth: 3 };
    expect((await resolveOutline(source(many), limits)).length).toBe(12);

    let deep: Item = { title: "바닥", dest: [0] };
    for (let level = 0; level < 10; level++) deep = { title: `${level}`, dest: [0], items: [deep] };
    let depth = 0;
    for (let level = await resolveOutline(source([deep]), limits); level.length > 0; level = level[0].children) depth += 1;
    expect(depth).toBe(3);
  });

  it("stops waiting at the deadline: lookups that never answer lead nowhere", async () => {
    vi.useFakeTimers();
    try {
      const pdf = source([
        { title: "멈춤", dest: [ref(100)] },
        { title: "이름", dest: "name" },
      ]);
      pdf.getPageIndex = () => new Promise(() => {});
      pdf.getDestination = () => new Promise(() => {});
      const result = resolveOutline(pdf, { ...OUTLINE_LIMITS, deadlineMs: 500 });
      await vi.advanceTimersByTimeAsync(500);
      expect(shape(await result)).toEqual([
        ["멈춤", null],
        ["이름", null],
      ]);
    } finally {
      vi.useRealTimers();
    }
  });
});

describe("cleanTitle", () => {
  it.each<[string, unknown, string]>([
    ["control characters as spaces, runs as one", "1장\u0000\u0007\t\n머리말\u0085\u2028끝", "1장 머리말 끝"],
    ["outer spaces trimmed", "  \r\n 제목 \u001f", "제목"],
    ["not a string as empty", 42, ""],
    ["only controls as empty", "\u0001\u0002", ""],
  ])("%s", (_, raw, expected) => {
    expect(cleanTitle(raw)).toBe(expected);
  });

  it("cuts a 5,000-character title at the limit, never inside a surrogate pair", () => {
    const title = "😀".repeat(5000);
    const cleaned = cleanTitle(title, 500);
    expect(Array.from(cleaned)).toHaveLength(501);
    expect(cleaned.endsWith("😀…")).toBe(true);
    expect(cleanTitle("가".repeat(500), 500)).toBe("가".repeat(500));
  });
});
