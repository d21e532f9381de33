// PDF.js's worker, started behind a native JPEG decoder where the engine lacks
// ImageDecoder. PDF.js looks for ImageDecoder once, when its worker code first
// runs, so the stand-in must be in place before that code is imported.
import { RENDER_SCALE_MESSAGE } from "./image-fit";

/** Pixels per PDF unit of the largest render in flight, as the page last said (see render-scales.ts). */
let renderScale = 0;
// Registered before PDF.js's own listener; PDF.js ignores messages that are not its own.
self.addEventListener("message", (event: MessageEvent) => {
  const scale = (event.data as Record<string, unknown> | null)?.[RENDER_SCALE_MESSAGE];
  if (typeof scale === "number") renderScale = scale;
});

if (typeof (globalThis as { ImageDecoder?: unknown }).ImageDecoder === "undefined") {
  try {
    const { installBitmapImageDecoder } = await import("./bitmap-image-decoder");
    installBitmapImageDecoder(globalThis as never, undefined, () => renderScale);
  } catch {
    // Without it PDF.js decodes in JavaScript: slower, same pictures.
  }
}

// The full source, not the minified file: the build edits it (tools/pdfjs-worker-patch.ts) and minifies it.
await import("pdfjs-dist/build/pdf.worker.mjs");

export {};
