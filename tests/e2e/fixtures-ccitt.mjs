// A scanner-made page for tests and benchmarks: 600 dpi letter (5100 x 6600),
// rows of black "words", CCITT G4 as convert writes it, put into a PDF by
// img2pdf as a one-bit grey image.
import { join } from "node:path";
import { run } from "./harness.mjs";

/** Writes g4.tif and g4.pdf into dir; returns the PDF's path. */
export function makeCcittPage(dir) {
  const words = [];
  for (let y = 400; y < 6200; y += 110) for (let x = 400; x < 4400; x += 700) words.push(`rectangle ${x},${y} ${x + 500},${y + 60}`);
  const tiff = join(dir, "g4.tif");
  run("convert", ["-size", "5100x6600", "xc:white", "-fill", "black", "-draw", words.join(" "), "-monochrome", "-compress", "Group4", tiff]);
  const pdf = join(dir, "g4.pdf");
  run("img2pdf", ["-o", pdf, tiff]);
  return pdf;
}
