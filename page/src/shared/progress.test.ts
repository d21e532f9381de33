import { describe, expect, it } from "vitest";
import { progressRatio } from "./progress";

describe("progressRatio", () => {
  it.each([
    [10, 0, 0],
    [10, 4, 4 / 9],
    [10, 9, 1],
    [10, 20, 1],
    [10, -3, 0],
    [5, 3, 0.75],
    [1, 0, 1],
    [1, 7, 1],
    [1, -7, 1],
    [0, 0, 0],
    [0, 5, 0],
    [-2, 5, 0],
  ])("(%d, %d) = %f", (count, page, expected) => {
    expect(progressRatio(count, page)).toBeCloseTo(expected, 12);
  });
});
