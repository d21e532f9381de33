// PDF.js's worker, started behind a native JPEG decoder where the engine lacks
// ImageDecoder. PDF.js looks for ImageDecoder once, when its worker code first
// runs, so the stand-in must be in place before that code is imported.
if (typeof (globalThis as { ImageDecoder?: unknown }).ImageDecoder === "undefined") {
  try {
    const { installBitmapImageDecoder } = await import("./bitmap-image-decoder");
    installBitmapImageDecoder(globalThis as never);
  } catch {
    // Without it PDF.js decodes in JavaScript: slower, same pictures.
  }
}

// The full source, not the minified file: the build edits it (tools/pdfjs-worker-patch.ts) and minifies it.
await import("pdfjs-dist/build/pdf.worker.mjs");

export {};
