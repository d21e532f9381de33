import { describe, expect, it } from "vitest";
import type { Picture } from "./bitmap-cache";
import { ThumbnailQueue } from "./thumbnail-queue";

const flush = async () => {
  for (let i = 0; i < 10; i++) await Promise.resolve();
};

/** A queue whose renders and idle waits settle only when the test says so. */
function setUp(priority: (page: number) => number = (page) => page) {
  const log: string[] = [];
  const renders: { page: number; height: number; finish: (fail?: boolean) => void; closed: () => boolean }[] = [];
  let idleWaiters: (() => void)[] = [];
  let busy = false;
  const delivered: number[] = [];
  const queue = new ThumbnailQueue({
    render: (page, height) =>
      new Promise<Picture>((resolve, reject) => {
        log.push(`render ${page}`);
        let closed = false;
        const picture = { width: 1, height, close: () => (closed = true) } as unknown as ImageBitmap;
        renders.push({ page, height, finish: (fail) => (fail ? reject(new Error("bad page")) : resolve(picture)), closed: () => closed });
      }),
    idle: () => {
      log.push("idle?");
      return busy ? new Promise<void>((resolve) => idleWaiters.push(resolve)) : Promise.resolve();
    },
    deliver: (page, picture) => {
      log.push(`deliver ${page}${picture ? "" : " blank"}`);
      delivered.push(page);
      picture?.close();
    },
    priority,
  });
  queue.reset(150);
  return {
    queue,
    log,
    renders,
    delivered,
    setBusy(value: boolean) {
      busy = value;
      if (!value) {
        const waiting = idleWaiters;
        idleWaiters = [];
        for (const resolve of waiting) resolve();
      }
    },
  };
}

describe("ThumbnailQueue", () => {
  it("renders one at a time, best priority first, at the height it was given", async () => {
    const t = setUp((page) => Math.abs(page - 5));
    for (const page of [0, 9, 5, 4]) t.queue.want(page);
    await flush();
    expect(t.renders.map((r) => [r.page, r.height])).toEqual([[5, 150]]);
    t.renders[0].finish();
    await flush();
    t.renders[1].finish();
    await flush();
    t.renders[2].finish();
    await flush();
    t.renders[3].finish();
    await flush();
    // Chosen when its turn comes, so the pages asked for together go nearest to 5 first.
    expect(t.delivered).toEqual([5, 4, 9, 0]);
    expect(t.queue.pending).toBe(0);
  });

  it("waits for the reader's renders before each thumbnail", async () => {
    const t = setUp();
    t.setBusy(true);
    t.queue.want(1);
    t.queue.want(2);
    await flush();
    expect(t.renders).toHaveLength(0);
    t.setBusy(false);
    await flush();
    expect(t.renders.map((r) => r.page)).toEqual([1]);
    // The reader asks for a spread while the first thumbnail renders: the next one waits for it.
    t.setBusy(true);
    t.renders[0].finish();
    await flush();
    expect(t.renders).toHaveLength(1);
    t.setBusy(false);
    await flush();
    expect(t.renders.map((r) => r.page)).toEqual([1, 2]);
    expect(t.log.slice(0, 3)).toEqual(["idle?", "render 1", "deliver 1"]);
  });

  it("never renders a page dropped before its turn", async () => {
    const t = setUp();
    t.setBusy(true);
    for (const page of [1, 2, 3]) t.queue.want(page);
    t.queue.drop(2);
    t.setBusy(false);
    for (let i = 0; i < 3; i++) {
      await flush();
      t.renders.at(-1)?.finish();
    }
    await flush();
    expect(t.renders.map((r) => r.page)).toEqual([1, 3]);
  });

  it("wanting only some pages forgets the others, and lets the one under way finish", async () => {
    const t = setUp();
    t.queue.want(1);
    t.queue.want(2);
    t.queue.want(3);
    await flush();
    t.queue.wantOnly([7, 3]);
    for (let i = 0; i < 3; i++) {
      t.renders.at(-1)?.finish();
      await flush();
    }
    expect(t.delivered).toEqual([1, 3, 7]);
    expect(t.queue.pending).toBe(0);
  });

  it("never asks again for the page it is rendering", async () => {
    const t = setUp();
    t.queue.want(4);
    await flush();
    t.queue.wantOnly([4, 5]);
    t.queue.want(4);
    for (let i = 0; i < 3; i++) {
      t.renders.at(-1)?.finish();
      await flush();
    }
    expect(t.renders.map((r) => r.page)).toEqual([4, 5]);
  });

    it("closes a picture that finishes after a reset instead of delivering it", async () => {
    const t = setUp();
    t.queue.want(4);
    t.queue.want(5);
    await flush();
    t.queue.reset(300);
    t.renders[0].finish();
    await flush();
    expect(t.renders[0].closed()).toBe(true);
    expect(t.delivered).toEqual([]);
    t.queue.want(6);
    await flush();
    expect(t.renders.map((r) => [r.page, r.height])).toEqual([
      [4, 150],
      [6, 300],
    ]);
  });

  it("delivers a page that failed as blank and goes on", async () => {
    const t = setUp();
    t.queue.want(1);
    t.queue.want(2);
    await flush();
    t.renders[0].finish(true);
    await flush();
    t.renders[1].finish();
    await flush();
    expect(t.log.filter((line) => line.startsWith("deliver"))).toEqual(["deliver 1 blank", "deliver 2"]);
  });

  describe("settled", () => {
    /** Whether settled() has resolved by now. */
    async function isSettled(queue: ThumbnailQueue, started: Promise<void>[]) {
      let done = false;
      const waits = [...started, queue.settled()];
      void Promise.all(waits).then(() => (done = true));
      await flush();
      return done;
    }

    it("waits for every wanted page to be drawn, failures included", async () => {
      const t = setUp();
      expect(await isSettled(t.queue, [])).toBe(true);
      t.queue.want(1);
      t.queue.want(2);
      const early = t.queue.settled();
      await flush();
      expect(await isSettled(t.queue, [early])).toBe(false);
      t.renders[0].finish(true);
      await flush();
      expect(await isSettled(t.queue, [early])).toBe(false);
      t.renders[1].finish();
      expect(await isSettled(t.queue, [early])).toBe(true);
    });

    it("waits while the reader keeps it from starting", async () => {
      const t = setUp();
      t.setBusy(true);
      t.queue.want(3);
      expect(await isSettled(t.queue, [])).toBe(false);
      t.setBusy(false);
      await flush();
      t.renders[0].finish();
      expect(await isSettled(t.queue, [])).toBe(true);
    });

    it.each([
      ["while it waits for the reader", true],
      ["while a render is under way", false],
    ])("resolves when reset %s", async (_name, busy) => {
      const t = setUp();
      t.setBusy(busy);
      t.queue.want(3);
      t.queue.want(4);
      await flush();
      const waiting = t.queue.settled();
      t.queue.reset(150);
      // A render under way still has to end before nothing is running.
      if (!busy) t.renders[0].finish();
      t.setBusy(false);
      expect(await isSettled(t.queue, [waiting])).toBe(true);
    });
  });
});
