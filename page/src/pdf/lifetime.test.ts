import { describe, expect, it, vi } from "vitest";
import { whileEither } from "./lifetime";

/** Counts the abort listeners a signal holds right now. */
function watched(signal: AbortSignal): () => number {
  const held = new Set<unknown>();
  const add = signal.addEventListener.bind(signal);
  const remove = signal.removeEventListener.bind(signal);
  vi.spyOn(signal, "addEventListener").mockImplementation((type, listener, options) => {
    held.add(listener);
    add(type, listener, options);
  });
  vi.spyOn(signal, "removeEventListener").mockImplementation((type, listener, options) => {
    held.delete(listener);
    remove(type, listener, options);
  });
  return () => held.size;
}

describe("whileEither", () => {
  it.each([
    ["resolves", () => Promise.resolve(1)],
    ["rejects", () => Promise.reject(new Error("broken"))],
  ])("leaves no listener on a long-lived signal once the work %s", async (_, work) => {
    const life = new AbortController();
    const count = watched(life.signal);
    for (let i = 0; i < 100; i++) {
      await whileEither(life.signal, new AbortController().signal, work).catch(() => {});
    }
    expect(count()).toBe(0);
  });

  it.each([0, 1])("aborts the work's signal with the reason of signal %i", async (which) => {
    const controllers = [new AbortController(), new AbortController()];
    const seen = await whileEither(controllers[0].signal, controllers[1].signal, (signal) => {
      controllers[which].abort(`stop ${which}`);
      return Promise.resolve(signal.reason);
    });
    expect(seen).toBe(`stop ${which}`);
  });

  it("hands an already aborted signal to the work as it is", async () => {
    const gone = AbortSignal.abort("closed");
    const seen = await whileEither(new AbortController().signal, gone, (signal) => Promise.resolve(signal));
    expect(seen).toBe(gone);
  });
});
