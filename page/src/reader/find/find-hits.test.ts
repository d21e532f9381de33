import { describe, expect, it } from "vitest";
import { alignOf, containedRect } from "./find-hits";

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
