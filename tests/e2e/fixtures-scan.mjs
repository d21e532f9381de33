// Scanned pages made at test time with ImageMagick and img2pdf: paper, lines
// of "words", noise; grey or in colour (with a photo-like gradient). The one
// scan maker of the end-to-end tests and benchmarks.
import { join } from "node:path";
import { run } from "./harness.mjs";

/**
 * A one-page PDF of a scan 1240 x 1754 pixels (A4 at 150 dpi) times `scale`:
 * a JPEG (type "jpg"), a JPEG 2000 (type "jp2"), or a PNG whose pixels the
 * PDF keeps whole, Flate (type "png").
 */
export function makeScan(dir, name, { colour = false, type = "jpg", scale = 1 } = {}) {
  const image = join(dir, `${name}.${type}`);
  const at = (...values) => values.map((value) => value * scale);
  const words = [];
  for (let y = 140; y < 1600; y += 44) {
    for (let x = 120; x < 1080; x += 90 + ((x * 7 + y) % 60)) {
      const [x0, y0, x1, y1] = at(x, y, x + 60 + ((x + y) % 40), y + 20);
      words.push(`rectangle ${x0},${y0} ${x1},${y1}`);
    }
  }
  const [width, height] = at(1240, 1754);
  const args = ["-size", `${width}x${height}`, colour ? "gradient:#f4e9d0-#9ab8d8" : "xc:#ece6da"];
  if (colour) {
    const [cx, cy, ex, ey] = at(900, 400, 1050, 520);
    const [rx0, ry0, rx1, ry1] = at(150, 1300, 600, 1650);
    args.push("-fill", "#c0392b", "-draw", `circle ${cx},${cy} ${ex},${ey}`, "-fill", "#1e7a46", "-draw", `rectangle ${rx0},${ry0} ${rx1},${ry1}`);
  }
  args.push("-fill", "#2a2622", "-draw", words.join(" "), "-seed", "7", "-attenuate", "0.4", "+noise", "Gaussian");
  if (!colour) args.push("-colorspace", "Gray");
  args.push("-depth", "8");
  if (type === "jp2") args.push("-alpha", "off", "-define", "jp2:rate=0.05");
  else args.push("-quality", type === "jpg" ? "85" : "95");
  args.push(image);
  run("convert", args);
  const pdf = join(dir, `${name}.pdf`);
  run("img2pdf", ["-o", pdf, image]);
  return pdf;
}
