// An image compressed with Flate under a predictor (as PNG-made PDFs store
// pixels) is inflated by the engine, not by PDF.js's JavaScript inflater.
//
// PDF.js inflates a Flate image with the engine's DecompressionStream, but only
// when it reads the Flate stream itself; a predictor on top reads it row by row
// through the JavaScript inflater. Here the predictor's first read of an image
// inflates the whole stream with the engine first and runs the predictor over
// those bytes in memory. A stream the engine cannot inflate, or one already
// partly read, takes PDF.js's own way.
import type { EditFamily } from "./edit";

export const PREDICTOR_EDITS: EditFamily = {
  file: import.meta.url,
  edits: [
    {
      name: "a predictor's image is inflated by the engine first",
      anchor: "    this.rowBytes = columns * colors * bits + 7 >> 3;\n    return this;\n  }\n  readBlockTiff() {",
      at: "  readBlockTiff() {",
      insertBefore:
        "  async getImageData(length, decoderOptions) {\n" +
        "    if (this.stream.isAsync && this.bufferLength === 0 && !this.eof) {\n" +
        "      const inflated = await this.stream.asyncGetBytes();\n" +
        "      if (inflated && this.bufferLength === 0 && !this.eof) {\n" +
        "        this.stream = new Stream(inflated);\n" +
        "      }\n" +
        "    }\n" +
        "    return this.getBytes(length, decoderOptions);\n" +
        "  }\n",
    },
  ],
};
