import { describe, expect, it, vi } from "vitest";
import { DocumentSessions, type Session } from "./document-sessions";

const BUDGET = 100;

class FakeSession implements Session {
  read = 0;
  closed = false;
  constructor(readonly name: string) {}
  bytesRead(): number {
    return this.read;
  }
}

/** Sessions named s1, s2, ... as they are opened; opens wait until settled by the test. */
function setUp() {
  const opens: { resolve: (s: FakeSession) => void; reject: (e: unknown) => void }[] = [];
  let made = 1;
  const first = new FakeSession("s1");
  const swaps: string[] = [];
  const source = {
    open: vi.fn(
      () =>
        new Promise<FakeSession>((resolve, reject) => {
          opens.push({ resolve, reject });
        }),
    ),
    close: vi.fn(async (session: FakeSession) => {
      session.closed = true;
    }),
  };
  const sessions = new DocumentSessions(first, source, BUDGET, (next) => swaps.push(next.name));
  const settleOpen = async () => {
    made += 1;
    const next = new FakeSession(`s${made}`);
    opens.shift()!.resolve(next);
    await sessions.renewing;
    return next;
  };
  const failOpen = async () => {
    opens.shift()!.reject(new Error("read failed"));
    await sessions.renewing;
  };
  /** A use of the current session that reads bytes and finishes when released. */
  const render = (bytes: number) => {
    let release!: () => void;
    const done = sessions.use(async (session) => {
      session.read += bytes;
      await new Promise<void>((resolve) => (release = resolve));
      return session.name;
    });
    return { done, release: () => release() };
  };
  const renderNow = async (bytes: number) => {
    const r = render(bytes);
    r.release();
    return r.done;
  };
  return { first, sessions, source, swaps, settleOpen, failOpen, render, renderNow };
}

describe("DocumentSessions", () => {
  it("replaces an open that read more than its budget, closing the old one", async () => {
    const t = setUp();
    await t.renderNow(BUDGET - 1);
    expect(t.source.open).not.toHaveBeenCalled();

    await t.renderNow(1);
    expect(t.source.open).toHaveBeenCalledTimes(1);
    // Renders go on with the old open until the new one is ready.
    expect(await t.renderNow(0)).toBe("s1");

    const next = await t.settleOpen();
    expect(t.sessions.current).toBe(next);
    expect(t.swaps).toEqual(["s2"]);
    expect(t.first.closed).toBe(true);
    expect(await t.renderNow(0)).toBe("s2");
  });

  it("keeps the old open until the renders running on it are done", async () => {
    const t = setUp();
    const running = t.render(BUDGET);
    await Promise.resolve();
    const other = t.render(0);
    other.release();
    await other.done;
    expect(t.source.open).toHaveBeenCalledTimes(1);
    await t.settleOpen();

    expect(t.first.closed).toBe(false);
    running.release();
    expect(await running.done).toBe("s1");
    expect(t.first.closed).toBe(true);
  });

  it("makes one replacement at a time", async () => {
    const t = setUp();
    await t.renderNow(BUDGET);
    await t.renderNow(BUDGET);
    expect(t.source.open).toHaveBeenCalledTimes(1);
  });

  it("after a failed replacement, tries again only once another budget is read", async () => {
    const t = setUp();
    await t.renderNow(BUDGET);
    await t.failOpen();
    expect(t.sessions.current).toBe(t.first);
    expect(t.first.closed).toBe(false);

    await t.renderNow(BUDGET - 1);
    expect(t.source.open).toHaveBeenCalledTimes(1);
    await t.renderNow(1);
    expect(t.source.open).toHaveBeenCalledTimes(2);
  });

  it("closing closes every open, and one still being made as soon as it is done", async () => {
    const t = setUp();
    await t.renderNow(BUDGET);
    await t.sessions.close();
    expect(t.first.closed).toBe(true);

    const late = await t.settleOpen();
    expect(late.closed).toBe(true);
    expect(t.swaps).toEqual([]);
    await t.renderNow(BUDGET);
    expect(t.source.open).toHaveBeenCalledTimes(1);
  });
});
