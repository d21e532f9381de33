import { describe, expect, it } from "vitest";
import { parsePageNumber } from "./page-number";

describe("parsePageNumber in a 352-page book", () => {
  it.each([
    ["1", 1],
    ["352", 352],
    ["  17 ", 17],
    ["007", 7],
    ["１２", 12],
    ["0", null],
    ["353", null],
    ["99999999999999999999", null],
    ["", null],
    ["   ", null],
    ["abc", null],
    ["12a", null],
    ["-3", null],
    ["+3", null],
    ["3.0", null],
    ["1e2", null],
    ["1 2", null],
    ["٣", null],
  ])("%j → %j", (text, page) => {
    expect(parsePageNumber(text, 352)).toBe(page);
  });

  it("accepts no page of a book without pages", () => {
    expect(parsePageNumber("1", 0)).toBeNull();
  });
});
