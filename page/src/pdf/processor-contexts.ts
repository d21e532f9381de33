// In this engine a 2D context of an OffscreenCanvas draws on the GPU unless it
// is asked for with willReadFrequently. PDF.js's worker fills such canvases with
// pixels it made on the processor, and they end up drawn onto page canvases that
// draw on the processor too: the GPU only adds an upload and a read-back. Without
// a GPU (software GL) that made a page's images two to three times slower, and
// the rasteriser took a third of both cores while covers were drawn.

type GetContext = (this: unknown, type: string, options?: object | null) => unknown;

/** 2D contexts made through this prototype draw on the processor unless the caller says otherwise. */
export function preferProcessorContexts(prototype: { getContext: GetContext }): void {
  const original = prototype.getContext;
  Object.defineProperty(prototype, "getContext", {
    value: function getContext(this: unknown, type: string, options?: object | null) {
      if (type !== "2d" || (options != null && "willReadFrequently" in options)) return original.call(this, type, options);
      return original.call(this, type, { ...options, willReadFrequently: true });
    },
    configurable: true,
    writable: true,
  });
}
