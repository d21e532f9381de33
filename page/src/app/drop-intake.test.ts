// @vitest-environment happy-dom
import { describe, expect, it, vi } from "vitest";
import type { HostEvent } from "../shared/host";
import { DRAG_EVENTS, droppedPaths, installDropIntake } from "./drop-intake";

describe("droppedPaths", () => {
  it.each([
    [{ paths: ["/b/a.pdf", "/b/shelf"], position: { x: 1, y: 2 } }, ["/b/a.pdf", "/b/shelf"]],
    [{ paths: [] }, []],
    [{ paths: ["/b/a.pdf", 4, ""] }, ["/b/a.pdf"]],
    [{ paths: "/b/a.pdf" }, []],
    [null, []],
    ["/b/a.pdf", []],
  ])("%j → %j", (payload, expected) => {
    expect(droppedPaths(payload)).toEqual(expected);
  });
});

async function setUp() {
  const overlay = document.createElement("div");
  overlay.hidden = true;
  const handlers = new Map<string, (event: HostEvent) => void>();
  const intakePaths = vi.fn(async (_paths: string[]) => {});
  await installDropIntake({
    overlay,
    intakePaths,
    listen: async (event, handler) => {
      handlers.set(event, handler);
      return () => {};
    },
  });
  const fire = (event: string, payload: unknown = null) => handlers.get(event)!({ event, payload });
  return { overlay, handlers, intakePaths, fire };
}

describe("installDropIntake", () => {
  it("registers for every drag event", async () => {
    const t = await setUp();
    expect([...t.handlers.keys()]).toEqual([...DRAG_EVENTS]);
  });

  it("shows the overlay while something hovers and hides it when the drag leaves", async () => {
    const t = await setUp();
    for (const [event, hidden] of [
      ["drag-enter", false],
      ["drag-leave", true],
      ["drag-over", false],
      ["drag-over", false],
      ["drag-leave", true],
    ] as const) {
      t.fire(event, event === "drag-leave" ? null : { position: { x: 5, y: 5 } });
      expect(t.overlay.hidden, event).toBe(hidden);
    }
    expect(t.intakePaths).not.toHaveBeenCalled();
  });

  it("a drop hides the overlay and hands the paths to the intake without waiting for it", async () => {
    const t = await setUp();
    t.intakePaths.mockReturnValue(new Promise(() => {}));
    t.fire("drag-enter", { paths: [] });
    t.fire("drag-drop", { paths: ["/b/a.pdf", "/b/shelf"], position: { x: 1, y: 1 } });
    expect(t.overlay.hidden).toBe(true);
    expect(t.intakePaths).toHaveBeenCalledWith(["/b/a.pdf", "/b/shelf"]);
  });

  it("no drag starts from inside the page", async () => {
    await setUp();
    const event = new Event("dragstart", { cancelable: true });
    window.dispatchEvent(event);
    expect(event.defaultPrevented).toBe(true);
  });
});
