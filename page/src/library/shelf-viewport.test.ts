// @vitest-environment happy-dom
import { afterEach, describe, expect, it, vi } from "vitest";
import { pageGeometry } from "./shelf-viewport";

/** ResizeObservers made while the test runs, each reporting when told. */
const observers: (() => void)[] = [];

afterEach(() => {
  observers.length = 0;
  vi.unstubAllGlobals();
});

describe("the live page's geometry", () => {
  it("tells of scrolls and later size changes, at most once a frame, but not of the size it starts with", () => {
    vi.stubGlobal(
      "ResizeObserver",
      class {
        constructor(report: () => void) {
          observers.push(report);
        }
        observe() {}
      },
    );
    const frames: FrameRequestCallback[] = [];
    vi.stubGlobal("requestAnimationFrame", (callback: FrameRequestCallback) => frames.push(callback));
    const runFrame = () => frames.splice(0).forEach((callback) => callback(0));
    const scroller = document.createElement("main");
    scroller.setAttribute("data-scroll-view", "");
    const grid = scroller.appendChild(document.createElement("div"));
    document.body.append(scroller);
    const onMove = vi.fn();
    pageGeometry.watch(grid, onMove);

    // The first report comes as observing begins.
    observers[0]();
    runFrame();
    expect(onMove).not.toHaveBeenCalled();
    observers[0]();
    scroller.dispatchEvent(new Event("scroll"));
    runFrame();
    expect(onMove).toHaveBeenCalledTimes(1);
    scroller.dispatchEvent(new Event("scroll"));
    runFrame();
    expect(onMove).toHaveBeenCalledTimes(2);
    scroller.remove();
  });
});
