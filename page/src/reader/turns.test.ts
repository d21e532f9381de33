// @vitest-environment happy-dom
import { describe, expect, it } from "vitest";
import type { Picture } from "./bitmap-cache";
import { Leaf, leafPose, smoothstep, type FrameClock } from "./leaf";
import { pagesOfSpread } from "./spread";
import { FULL_TURN_MS, HURRIED_TURN_MS, TurnQueue, type TurnContext } from "./turns";
import { tick } from "../test-support/tick";

/** Frames that come when the test says, each moving the clock on. */
function manualClock() {
  let time = 0;
  const waiting: (() => void)[] = [];
  const clock: FrameClock = {
    now: () => time,
    nextFrame: () => new Promise<void>((resolve) => waiting.push(resolve)),
  };
  return {
    clock,
    get waiting() {
      return waiting.length;
    },
    /** Advances by ms and releases the frames waiting. */
    async frame(ms: number) {
      time += ms;
      for (const resolve of waiting.splice(0)) resolve();
      await tick();
    },
  };
}

type Mutable<T> = { -readonly [K in keyof T]: T[K] };

const picture = (page: number) => ({ width: page + 1, height: 10, page }) as unknown as ImageBitmap;
const shown = (canvas: HTMLCanvasElement) => (canvas.width > 0 ? canvas.width - 1 : -1);

function setUp({ pageCount = 10, single = false, reduced = false, spread = 0, rtl = false } = {}) {
  document.body.innerHTML = `<div data-flipper hidden><canvas data-front></canvas><canvas data-back hidden></canvas>
    <div data-shade></div></div><canvas data-left></canvas><canvas data-right></canvas>`;
  const q = <T extends Element>(s: string) => document.querySelector(s) as T;
  const ticks = manualClock();
  const leaf = new Leaf(
    { flipper: q("[data-flipper]"), front: q("[data-front]"), back: q("[data-back]"), shade: q("[data-shade]") },
    ticks.clock,
  );
  const geometry = { pageCount, isSinglePage: single, isCoverSingle: true, isRightToLeft: rtl };
  const log: string[] = [];
  const durations: number[] = [];
  // Canvases record the page they show through their width (page + 1; 0 = empty).
  const draw = (canvas: HTMLCanvasElement, bitmap: Picture) => {
    canvas.width = bitmap ? bitmap.width : 0;
  };
  const reader: Mutable<TurnContext> = {
    generation: 0,
    hasDocument: true,
    spread,
    spreadCount: Math.floor((pageCount + (single ? 0 : 1) + (single ? 0 : 1)) / (single ? 1 : 2)),
    isSinglePage: single,
    isRightToLeft: rtl,
    animating: false,
    left: q<HTMLCanvasElement>("[data-left]"),
    right: q<HTMLCanvasElement>("[data-right]"),
    advance(direction: 1 | -1) {
      this.spread += direction;
      return pagesOfSpread(geometry, this.spread);
    },
    picture: async (page: number) => (page < 0 ? null : picture(page)),
    syncPosition() {
      log.push(`sync ${this.spread}`);
    },
    drawBitmap: draw,
    copyCanvas: (target: HTMLCanvasElement, source: HTMLCanvasElement) => {
      target.width = source.width;
    },
    reducedMotion: () => reduced,
    afterSettle: () => {
      log.push("settled");
    },
  };
  // One object plays both the reader's state and its screen.
  const queue = new TurnQueue(reader, reader, leaf);
  const realPlay = leaf.play.bind(leaf);
  leaf.play = (forward, ms, isCurrent) => {
    durations.push(ms);
    return realPlay(forward, ms, isCurrent);
  };
  const flipper = q<HTMLElement>("[data-flipper]");
  return { reader, queue, ticks, log, durations, flipper, q };
}

/** Plays frames of 16 ms until the queue is idle. */
async function playOut(t: ReturnType<typeof setUp>) {
  for (let i = 0; i < 500 && t.queue.animating; i++) await t.ticks.frame(16);
  await tick();
}

describe("turn queue", () => {
  it("plays a full turn, then hurried ones while more wait, the last at full length", async () => {
    const t = setUp({ spread: 1 });
    t.queue.queueStep(1);
    t.queue.queueStep(1);
    t.queue.queueStep(1);
    await playOut(t);
    // Only one step was pending when the first turn began.
    expect(t.durations).toEqual([FULL_TURN_MS, HURRIED_TURN_MS, FULL_TURN_MS]);
    expect(t.reader.spread).toBe(4);
    expect(t.log).toEqual(["sync 2", "sync 3", "sync 4", "settled"]);
    expect(t.flipper.hidden).toBe(true);
    expect([shown(t.reader.left), shown(t.reader.right)]).toEqual([7, 8]);
  });

  it("ignores steps beyond the ends, counting turns already queued", async () => {
    // 10 pages with a lone cover: 6 spreads.
    const t = setUp({ spread: 2 });
    for (let i = 0; i < 6; i++) t.queue.queueStep(1);
    expect(t.queue.pendingSteps).toBe(2);
    await playOut(t);
    expect(t.reader.spread).toBe(5);
    t.queue.queueStep(1);
    expect(t.queue.pendingSteps).toBe(0);
    const start = setUp({ spread: 0 });
    start.queue.queueStep(-1);
    expect(start.queue.animating).toBe(false);
  });

  it("forward then back quickly returns to where it started", async () => {
    const t = setUp({ spread: 2 });
    t.queue.queueStep(1);
    await tick();
    t.queue.queueStep(-1);
    await playOut(t);
    expect(t.log).toEqual(["sync 3", "sync 2", "settled"]);
    expect([shown(t.reader.left), shown(t.reader.right)]).toEqual([3, 4]);
  });

  it("a new generation stops the running turn at its next frame and drops the queue", async () => {
    const t = setUp({ spread: 1 });
    t.queue.queueStep(1);
    t.queue.queueStep(1);
    await tick();
    await t.ticks.frame(16);
    expect(t.flipper.hidden).toBe(false);
    t.reader.generation += 1;
    t.queue.cancel();
    expect(t.flipper.hidden).toBe(true);
    await t.ticks.frame(16);
    await t.ticks.frame(16);
    expect(t.ticks.waiting).toBe(0);
    expect(t.reader.spread).toBe(2);
    expect(t.log).toEqual(["sync 2"]);
    expect(t.queue.animating).toBe(false);
  });

  it("a turn whose pictures come after a newer generation draws nothing", async () => {
    const t = setUp({ spread: 1 });
    let release: () => void = () => {};
    const gate = new Promise<void>((resolve) => (release = resolve));
    t.reader.picture = async (page) => {
      await gate;
      return picture(page);
    };
    t.reader.left.width = 100;
    t.queue.queueStep(1);
    await tick();
    // Label and position already moved as the turn began.
    expect(t.log).toEqual(["sync 2"]);
    t.reader.generation += 1;
    t.queue.cancel();
    release();
    await tick();
    expect(t.reader.left.width).toBe(100);
    expect(t.flipper.hidden).toBe(true);
  });

  it("with reduced motion both sides change at once and the leaf never shows", async () => {
    const t = setUp({ spread: 1, reduced: true });
    const seen: boolean[] = [];
    new MutationObserver(() => seen.push(t.flipper.hidden)).observe(t.flipper, { attributes: true });
    t.queue.queueStep(1);
    await tick();
    await tick();
    expect(t.queue.animating).toBe(false);
    expect([shown(t.reader.left), shown(t.reader.right)]).toEqual([3, 4]);
    expect(seen.includes(false)).toBe(false);
    expect(t.durations).toEqual([]);
  });

  it("in single-page mode only the left canvas changes and the leaf never shows", async () => {
    const t = setUp({ single: true, spread: 3 });
    t.reader.right.width = 50;
    t.queue.queueStep(-1);
    await tick();
    await tick();
    expect(shown(t.reader.left)).toBe(2);
    expect(t.reader.right.width).toBe(50);
    expect(t.durations).toEqual([]);
  });

  it("a forward turn lifts the right page and lands the new left one; back from page 1 shows the cover alone", async () => {
    const t = setUp({ spread: 0 });
    t.reader.right.width = 1; // page 0 under the cover spread (-1, 0)
    t.queue.queueStep(1);
    await tick();
    // Under the leaf the new right page is already there; the leaf shows the old right page.
    expect(shown(t.reader.right)).toBe(2);
    expect(shown(t.q<HTMLCanvasElement>("[data-front]"))).toBe(0);
    expect(shown(t.q<HTMLCanvasElement>("[data-back]"))).toBe(1);
    expect(t.flipper.classList.contains("is-right")).toBe(true);
    expect(t.flipper.style.transformOrigin).toBe("left center");
    await playOut(t);
    expect([shown(t.reader.left), shown(t.reader.right)]).toEqual([1, 2]);
    t.queue.queueStep(-1);
    await playOut(t);
    expect([shown(t.reader.left), shown(t.reader.right)]).toEqual([-1, 0]);
  });
});

describe("the leaf's way over the spine", () => {
  // Where the leaf stands through one turn: its half and the side it is hinged on, each change once.
  async function turnWatched(t: ReturnType<typeof setUp>, direction: 1 | -1) {
    const poses: string[] = [];
    const note = () => {
      if (t.flipper.hidden) return;
      const pose = `${t.flipper.classList.contains("is-right") ? "right" : "left"} half, hinged ${t.flipper.style.transformOrigin}`;
      if (poses[poses.length - 1] !== pose) poses.push(pose);
    };
    const observer = new MutationObserver(note);
    observer.observe(t.flipper, { attributes: true });
    t.queue.queueStep(direction);
    await playOut(t);
    note();
    observer.disconnect();
    return poses;
  }

  const fromRight = ["right half, hinged left center", "left half, hinged right center"];
  const fromLeft = ["left half, hinged right center", "right half, hinged left center"];

  it.each([
    { name: "forward, left to right", rtl: false, direction: 1 as const, poses: fromRight, after: [3, 4] },
    { name: "back, left to right", rtl: false, direction: -1 as const, poses: fromLeft, after: [-1, 0] },
    { name: "forward, right to left", rtl: true, direction: 1 as const, poses: fromLeft, after: [4, 3] },
    { name: "back, right to left", rtl: true, direction: -1 as const, poses: fromRight, after: [0, -1] },
  ])("$name", async ({ rtl, direction, poses, after }) => {
    const t = setUp({ spread: 1, rtl });
    expect(await turnWatched(t, direction)).toEqual(poses);
    expect([shown(t.reader.left), shown(t.reader.right)]).toEqual(after);
  });

  it("right to left, a forward turn lifts the left page and lands the new right one", async () => {
    const t = setUp({ spread: 1, rtl: true });
    // Spread 1 of a right-to-left book: page 2 on the left, page 1 on the right.
    t.reader.left.width = 3;
    t.reader.right.width = 2;
    t.queue.queueStep(1);
    await tick();
    expect(shown(t.reader.left)).toBe(4);
    expect(shown(t.q<HTMLCanvasElement>("[data-front]"))).toBe(2);
    expect(shown(t.q<HTMLCanvasElement>("[data-back]"))).toBe(3);
    expect(shown(t.reader.right)).toBe(1);
    await playOut(t);
    expect([shown(t.reader.left), shown(t.reader.right)]).toEqual([4, 3]);
  });
});

describe("leaf", () => {
  it("eases, goes edge-on with the darkest shade at the middle, and swaps faces there", async () => {
    expect([smoothstep(0), smoothstep(0.5), smoothstep(1)]).toEqual([0, 0.5, 1]);
    expect(leafPose(0)).toEqual({ scale: 1, shade: 0 });
    expect(leafPose(0.5).scale).toBeCloseTo(0, 12);
    expect(leafPose(0.5).shade).toBeCloseTo(0.35, 12);

    const t = setUp();
    const leaf = new Leaf(
      {
        flipper: t.flipper,
        front: t.q("[data-front]"),
        back: t.q("[data-back]"),
        shade: t.q("[data-shade]"),
      },
      t.ticks.clock,
    );
    const done = leaf.play(true, 400, () => true);
    // The first frame is set at once: never untransformed.
    expect(t.flipper.style.transform).toBe("scaleX(1)");
    expect(t.flipper.classList.contains("is-right")).toBe(true);
    await t.ticks.frame(199);
    expect(t.q<HTMLCanvasElement>("[data-back]").hidden).toBe(true);
    await t.ticks.frame(1);
    expect(t.q<HTMLCanvasElement>("[data-back]").hidden).toBe(false);
    expect(t.q<HTMLCanvasElement>("[data-front]").hidden).toBe(true);
    expect(t.flipper.classList.contains("is-right")).toBe(false);
    expect(t.flipper.style.transformOrigin).toBe("right center");
    // The length comes from the clock, not from the number of frames.
    await t.ticks.frame(1000);
    await expect(done).resolves.toBe(true);
    expect(t.flipper.style.transform).toBe("scaleX(1)");
    expect(Number(t.q<HTMLElement>("[data-shade]").style.opacity)).toBeCloseTo(0, 12);
  });
});
