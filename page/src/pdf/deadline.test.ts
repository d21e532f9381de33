import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { DeadlinePassed, withDeadline } from "./deadline";

beforeEach(() => vi.useFakeTimers());
afterEach(() => vi.useRealTimers());

/** The settled state of a promise after the clock moved by ms. */
async function stateAfter<T>(promise: Promise<T>, ms: number): Promise<{ value?: T; error?: unknown } | "pending"> {
  let state: { value?: T; error?: unknown } | "pending" = "pending";
  promise.then(
    (value) => (state = { value }),
    (error: unknown) => (state = { error }),
  );
  await vi.advanceTimersByTimeAsync(ms);
  return state;
}

describe("withDeadline", () => {
  it("rejects work that never settles at the deadline, and tells it to stop", async () => {
    let seen: AbortSignal | undefined;
    const run = withDeadline(5000, null, (signal) => {
      seen = signal;
      return new Promise<never>(() => {});
    });
    expect(await stateAfter(run, 4999)).toBe("pending");
    const end = await stateAfter(run, 1);
    expect(end).not.toBe("pending");
    expect((end as { error: unknown }).error).toBeInstanceOf(DeadlinePassed);
    expect(seen?.aborted).toBe(true);
  });

  it("gives the work's own result or error before the deadline and leaves no timer behind", async () => {
    expect(await stateAfter(withDeadline(100, null, async () => 7), 0)).toEqual({ value: 7 });
    const failure = new Error("bad page");
    expect(await stateAfter(withDeadline(100, null, () => Promise.reject(failure)), 0)).toEqual({ error: failure });
    expect(vi.getTimerCount()).toBe(0);
  });

  it("ends at once with the outer reason when the document closes first", async () => {
    const outer = new AbortController();
    const run = withDeadline(5000, outer.signal, () => new Promise<never>(() => {}));
    outer.abort(new Error("closed"));
    expect(await stateAfter(run, 0)).toEqual({ error: new Error("closed") });
    const closed = withDeadline(5000, outer.signal, () => new Promise<never>(() => {}));
    expect(await stateAfter(closed, 0)).toEqual({ error: new Error("closed") });
  });

  it("turns a synchronous throw of the work into a rejection", async () => {
    const run = withDeadline(100, null, () => {
      throw new Error("thrown");
    });
    expect(await stateAfter(run, 0)).toEqual({ error: new Error("thrown") });
  });
});
