import { describe, expect, it } from "vitest";
import { RenderScales, type CleanablePage } from "./render-scales";
import { tick } from "../test-support/tick";

/** A page that stays busy (cleanup fails) for a number of tries, as PDF.js's does while a cancelled list drains. */
function fakePage(busyTries = 0): CleanablePage & { tries: number } {
  return {
    tries: 0,
    cleanup() {
      this.tries += 1;
      return this.tries > busyTries;
    },
  };
}

function tracked() {
  const said: number[] = [];
  return { said, scales: new RenderScales((scale) => said.push(scale)) };
}

describe("RenderScales", () => {
  it("tells the worker the largest render in flight, before each render and as they end", async () => {
    const { said, scales } = tracked();
    const small = await scales.enter(fakePage(), 1);
    const large = await scales.enter(fakePage(), 4.75);
    const middle = await scales.enter(fakePage(), 2);
    expect(said).toEqual([1, 4.75, 4.75]);
    large();
    expect(said.at(-1)).toBe(2);
    large(); // a second call changes nothing
    small();
    middle();
    expect(said).toEqual([1, 4.75, 4.75, 2, 0]);
    expect(scales.largest).toBe(0);
  });

  it("never says a smaller scale while a larger render is still in flight", async () => {
    const { said, scales } = tracked();
    const large = await scales.enter(fakePage(), 4.75);
    const small = await scales.enter(fakePage(), 1);
    small();
    expect(said.at(-1)).toBe(4.75);
    large();
    expect(said.at(-1)).toBe(0);
  });

  it("lets renders of one page take turns, each on a clean page", async () => {
    const { said, scales } = tracked();
    const page = fakePage();
    const first = await scales.enter(page, 1);
    let secondIn = false;
    const second = scales.enter(page, 4.75).then((leave) => {
      secondIn = true;
      return leave;
    });
    await tick();
    // The larger render must not join the first one's operator list.
    expect(secondIn).toBe(false);
    expect(said).toEqual([1]);
    first();
    const leave = await second;
    expect(secondIn).toBe(true);
    expect(said).toEqual([1, 0, 4.75]);
    leave();
    // Other pages never wait for each other.
    const a = await scales.enter(fakePage(), 1);
    const b = await scales.enter(fakePage(), 1);
    a();
    b();
  });

  it("waits until the page has let go of an earlier render's work", async () => {
    const { scales } = tracked();
    const page = fakePage(3);
    const leave = await scales.enter(page, 2);
    expect(page.tries).toBe(4);
    leave();
  });

  it("stops waiting for a clean page once the open is closed", async () => {
    const { scales } = tracked();
    const page = fakePage(Infinity);
    const life = new AbortController();
    const entered = scales.enter(page, 2, life.signal);
    await tick();
    life.abort();
    const leave = await entered;
    expect(page.tries).toBeLessThan(5);
    leave();
    // The turn was given back: the next render of the page is not held up.
    const next = await scales.enter(fakePage(), 1);
    next();
  });
});
