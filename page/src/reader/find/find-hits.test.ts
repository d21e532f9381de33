import { describe, expect, it } from "vitest";
import { alignOf, boxInCrop, containedRect } from "./find-hits";

describe("containedRect", () => {
  const box = { left: 10, top: 20, width: 400, height: 300 };
  it.each([
    // A tall picture in a wide box: full height, pushed left, right or centred.
    ["tall, right", { width: 100, height: 200 }, { x: 1, y: 0.5 }, { left: 260, top: 20, width: 150, height: 300 }],
    ["tall, left", { width: 100, height: 200 }, { x: 0, y: 0.5 }, { left: 10, top: 20, width: 150, height: 300 }],
    ["tall, centred", { width: 100, height: 200 }, { x: 0.5, y: 0.5 }, { left: 135, top: 20, width: 150, height: 300 }],
    // A wide picture: full width, centred up and down.
    ["wide", { width: 800, height: 200 }, { x: 1, y: 0.5 }, { left: 10, top: 120, width: 400, height: 100 }],
    ["the box's own shape", { width: 4, height: 3 }, { x: 1, y: 0.5 }, box],
    ["an empty picture", { width: 0, height: 0 }, { x: 1, y: 0.5 }, { left: 10, top: 20, width: 0, height: 0 }],
  ])("%s", (_what, picture, align, expected) => {
    expect(containedRect(box, picture, align)).toEqual(expected);
  });
});

describe("alignOf", () => {
  it.each([
    ["100% 50%", { x: 1, y: 0.5 }],
    ["0% 50%", { x: 0, y: 0.5 }],
    ["right center", { x: 1, y: 0.5 }],
    ["left center", { x: 0, y: 0.5 }],
    ["center", { x: 0.5, y: 0.5 }],
    ["top", { x: 0.5, y: 0 }],
    ["", { x: 0.5, y: 0.5 }],
    ["10px 20px", { x: 0.5, y: 0.5 }],
  ])("%j → %j", (value, expected) => {
    expect(alignOf(value)).toEqual(expected);
  });
});

describe("boxInCrop", () => {
  const box = { left: 0.3, top: 0.4, width: 0.2, height: 0.05 };

  it.each([
    ["the whole page", null, box],
    ["a trimmed page", { left: 0.1, top: 0.2, width: 0.8, height: 0.5 }, { left: 0.25, top: 0.4, width: 0.25, height: 0.1 }],
    ["a box off the trimmed part", { left: 0.6, top: 0, width: 0.4, height: 1 }, { left: -0.75, top: 0.4, width: 0.5, height: 0.05 }],
  ])("places a match on %s", (_, crop, expected) => {
    const placed = boxInCrop(box, crop);
    for (const side of ["left", "top", "width", "height"] as const) expect(placed[side]).toBeCloseTo(expected[side], 9);
  });
});
