import { describe, expect, it } from "vitest";
import { preferProcessorContexts } from "./processor-contexts";

function fakeCanvasClass() {
  const calls: { self: unknown; type: string; options: unknown }[] = [];
  class Canvas {
    getContext(type: string, options?: object | null): unknown {
      calls.push({ self: this, type, options });
      return { type };
    }
  }
  preferProcessorContexts(Canvas.prototype as never);
  return { Canvas, calls };
}

describe("contexts that draw on the processor", () => {
  it.each<[string, string, object | undefined, unknown]>([
    ["a 2D context asked for plainly", "2d", undefined, { willReadFrequently: true }],
    ["a 2D context with other options, which are kept", "2d", { alpha: false }, { alpha: false, willReadFrequently: true }],
    ["a 2D context whose caller chose", "2d", { willReadFrequently: false }, { willReadFrequently: false }],
    ["another kind of context", "bitmaprenderer", undefined, undefined],
  ])("%s", (_name, type, options, passed) => {
    const { Canvas, calls } = fakeCanvasClass();
    const canvas = new Canvas();
    expect(canvas.getContext(type, options)).toEqual({ type });
    expect(calls).toEqual([{ self: canvas, type, options: passed }]);
  });
});
