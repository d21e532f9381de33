// The shadow under every cover, drawn once at build time as a picture that the
// style sheet lays around the cover (border-image). A blurred box-shadow is
// drawn again whenever its cover's layer is repainted, and each cover that
// arrives repaints its layer: on a machine without a GPU that blur was two
// thirds of the shelf's painting while covers loaded.
import { deflateSync } from "node:zlib";
import { staticFiles } from "./static-files";
import type { Plugin } from "vite";

export const COVER_SHADOW_URL = "/shadows/cover-shadow.png";

export interface Shadow {
  dx: number;
  dy: number;
  blur: number;
  /** 0 to 255, of the shadow colour. */
  alpha: number;
}

/** The cover's `--cover-shadow` token: 0 1px 2px #3a2a1524, 0 10px 24px #3a2a151f. */
export const COVER_SHADOWS: readonly Shadow[] = [
  { dx: 0, dy: 1, blur: 2, alpha: 0x24 },
  { dx: 0, dy: 10, blur: 24, alpha: 0x1f },
];
export const SHADOW_RGB = [0x3a, 0x2a, 0x15] as const;
/** The cover's corner radius (`--r1`). */
export const COVER_RADIUS = 4;

/** Device pixels per CSS pixel in the picture: sharp on double-density screens too. */
const SCALE = 2;
/** How much of the cover's own edge each slice takes in, so the corners' curve and fade fit in the slices. */
const INNER_EDGE = 30;
/** The stretched middle of the picture. */
const MIDDLE = 20;

interface Sides {
  top: number;
  right: number;
  bottom: number;
  left: number;
}

/** How far the shadows reach beyond the cover on each side, in CSS pixels. */
export function shadowReach(shadows: readonly Shadow[]): Sides {
  const reach = (offset: number, blur: number) => Math.max(0, Math.ceil(blur + offset));
  return {
    top: Math.max(...shadows.map((s) => reach(-s.dy, s.blur))),
    right: Math.max(...shadows.map((s) => reach(s.dx, s.blur))),
    bottom: Math.max(...shadows.map((s) => reach(s.dy, s.blur))),
    left: Math.max(...shadows.map((s) => reach(-s.dx, s.blur))),
  };
}

/** The border-image the style sheet must use with the picture: slices in picture pixels, widths and outsets in CSS pixels. */
export function coverShadowBorderImage(shadows: readonly Shadow[] = COVER_SHADOWS): string {
  const out = shadowReach(shadows);
  const sides = [out.top, out.right, out.bottom, out.left];
  const slice = sides.map((side) => (side + INNER_EDGE) * SCALE).join(" ");
  const width = sides.map((side) => `${side + INNER_EDGE}px`).join(" ");
  const outset = sides.map((side) => `${side}px`).join(" ");
  return `url("${COVER_SHADOW_URL}") ${slice} / ${width} / ${outset}`;
}

// Abramowitz and Stegun 7.1.26: closer than a 255th of the alpha needs.
function erf(x: number): number {
  const t = 1 / (1 + 0.3275911 * Math.abs(x));
  const y = 1 - ((((1.061405429 * t - 1.453152027) * t + 1.421413741) * t - 0.284496736) * t + 0.254829592) * t * Math.exp(-x * x);
  return x >= 0 ? y : -y;
}

/** Share of a blurred span [lo, hi) at a: a CSS blur radius is two standard deviations. */
function spanCover(a: number, lo: number, hi: number, blur: number): number {
  if (blur <= 0) return a >= lo && a < hi ? 1 : 0;
  const sigma = (blur / 2) * Math.SQRT2;
  return 0.5 * (erf((a - lo) / sigma) - erf((a - hi) / sigma));
}

export interface Rgba {
  width: number;
  height: number;
  pixels: Uint8Array;
}

/** The shadows around a cover of the middle's size, cleared inside the cover's rounded box as a box-shadow is. */
export function drawCoverShadow(shadows: readonly Shadow[] = COVER_SHADOWS, radius = COVER_RADIUS): Rgba {
  const out = shadowReach(shadows);
  const inner = { w: 2 * INNER_EDGE + MIDDLE, h: 2 * INNER_EDGE + MIDDLE };
  const width = (out.left + inner.w + out.right) * SCALE;
  const height = (out.top + inner.h + out.bottom) * SCALE;
  const [x0, y0] = [out.left, out.top];
  const [x1, y1] = [x0 + inner.w, y0 + inner.h];
  const inside = (x: number, y: number) => {
    if (x < x0 || x > x1 || y < y0 || y > y1) return false;
    const cx = Math.min(Math.max(x, x0 + radius), x1 - radius);
    const cy = Math.min(Math.max(y, y0 + radius), y1 - radius);
    return (x - cx) ** 2 + (y - cy) ** 2 <= radius * radius;
  };
  const pixels = new Uint8Array(width * height * 4);
  for (let py = 0; py < height; py++) {
    for (let px = 0; px < width; px++) {
      const x = (px + 0.5) / SCALE;
      const y = (py + 0.5) / SCALE;
      let clear = 1;
      for (const s of shadows) {
        const cover = spanCover(x, x0 + s.dx, x1 + s.dx, s.blur) * spanCover(y, y0 + s.dy, y1 + s.dy, s.blur);
        clear *= 1 - (s.alpha / 255) * cover;
      }
      const at = (py * width + px) * 4;
      pixels.set(SHADOW_RGB, at);
      pixels[at + 3] = inside(x, y) ? 0 : Math.round((1 - clear) * 255);
    }
  }
  return { width, height, pixels };
}

const CRC_TABLE = Uint32Array.from({ length: 256 }, (_, n) => {
  let c = n;
  for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
  return c >>> 0;
});

function crc32(bytes: Uint8Array): number {
  let c = 0xffffffff;
  for (const byte of bytes) c = CRC_TABLE[(c ^ byte) & 0xff] ^ (c >>> 8);
  return (c ^ 0xffffffff) >>> 0;
}

function chunk(type: string, data: Uint8Array): Buffer {
  const typed = Buffer.concat([Buffer.from(type, "latin1"), data]);
  const head = Buffer.alloc(4);
  head.writeUInt32BE(data.length);
  const tail = Buffer.alloc(4);
  tail.writeUInt32BE(crc32(typed));
  return Buffer.concat([head, typed, tail]);
}

/** An 8-bit RGBA PNG. */
export function encodePng({ width, height, pixels }: Rgba): Uint8Array {
  const rows = Buffer.alloc(height * (1 + width * 4));
  for (let y = 0; y < height; y++) {
    // Filter byte 0: the row as it is.
    rows.set(pixels.subarray(y * width * 4, (y + 1) * width * 4), y * (1 + width * 4) + 1);
  }
  const header = Buffer.alloc(13);
  header.writeUInt32BE(width, 0);
  header.writeUInt32BE(height, 4);
  header[8] = 8;
  header[9] = 6;
  const signature = Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]);
  return Buffer.concat([signature, chunk("IHDR", header), chunk("IDAT", deflateSync(rows, { level: 9 })), chunk("IEND", Buffer.alloc(0))]);
}

export function coverShadow(): Plugin[] {
  const files = staticFiles("leafwend:cover-shadow", () => [
    { url: COVER_SHADOW_URL, contentType: "image/png", load: () => encodePng(drawCoverShadow()) },
  ]);
  // Named by its final address in the style sheet, like the font.
  const external: Plugin = {
    name: "leafwend:cover-shadow-url",
    config: () => ({ build: { rollupOptions: { external: [COVER_SHADOW_URL] } } }),
  };
  return [external, files];
}
