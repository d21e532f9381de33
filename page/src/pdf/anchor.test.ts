import { describe, expect, it } from "vitest";
import { anchorPdf } from "./anchor";

describe("anchorPdf", () => {
  const text = new TextDecoder().decode(anchorPdf());

  it("has a cross-reference table whose offsets point at their objects", () => {
    const table = /xref\n0 (\d+)\n((?:\d{10} \d{5} [fn] \n)+)trailer/.exec(text);
    expect(table).not.toBeNull();
    const entries = table![2].trim().split("\n");
    expect(entries.length).toBe(Number(table![1]));
    entries.slice(1).forEach((entry, index) => {
      expect(text.startsWith(`${index + 1} 0 obj\n`, Number(entry.slice(0, 10)))).toBe(true);
    });
  });

  it("points startxref at the table and ends with the end marker", () => {
    const startxref = Number(/startxref\n(\d+)\n%%EOF\n$/.exec(text)![1]);
    expect(text.startsWith("xref\n", startxref)).toBe(true);
    expect(text.startsWith("%PDF-1.")).toBe(true);
  });
});
