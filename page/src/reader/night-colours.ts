// Night pages: lightness turned over and hue kept. Inverting to 0.92 rather
// than 1 leaves paper near the reader's dark background instead of pure black,
// and ink a soft white. Done as a pass over a page's pixels as it is drawn into
// its canvas (canvas.ts), from the cached picture, so switching costs no render.
// The same mapping as a CSS filter on the canvases was measured slower here
// (tests/bench/trim-night.mjs): without a GPU compositor WebKit applies it
// again at every frame, some 130 ms for a spread, where the pass costs about
// 20 ms once per page drawn. PDF.js's pageColors was left aside: it needs a
// render of every page again, and a scanned page is one picture, which it
// leaves as it is.

/** How far the inversion goes: paper lands at 1 - this, ink at this. */
export const NIGHT_INVERT = 0.92;
/** The same mapping as a CSS filter: what the pass was measured against. */
export const NIGHT_FILTER = `invert(${NIGHT_INVERT}) hue-rotate(180deg)`;

export type Rgb = readonly [number, number, number];

const clamp = (value: number) => Math.min(1, Math.max(0, value));

/** hue-rotate(180deg) as the filter effects define it: a turn about the grey axis, weighted by luminance. */
const HALF_TURN = [
  [-0.574, 1.43, 0.144],
  [0.426, 0.43, 0.144],
  [0.426, 1.43, -0.856],
] as const;

/** The mapping of one colour, channels 0 to 1 (sRGB), each step clamped as NIGHT_FILTER's primitives clamp theirs. */
export function nightColour([r, g, b]: Rgb): [number, number, number] {
  const turned = [r, g, b].map((value) => clamp(NIGHT_INVERT * (1 - value) + (1 - NIGHT_INVERT) * value));
  return HALF_TURN.map((row) => clamp(row[0] * turned[0] + row[1] * turned[1] + row[2] * turned[2])) as [number, number, number];
}

/** nightColour done on RGBA pixels in place, alpha untouched. */
export function nightPixels(data: Uint8ClampedArray): void {
  const a = NIGHT_INVERT;
  const offset = a * 255;
  const scale = 1 - 2 * a;
  for (let i = 0; i < data.length; i += 4) {
    const r = offset + scale * data[i];
    const g = offset + scale * data[i + 1];
    const b = offset + scale * data[i + 2];
    data[i] = HALF_TURN[0][0] * r + HALF_TURN[0][1] * g + HALF_TURN[0][2] * b;
    data[i + 1] = HALF_TURN[1][0] * r + HALF_TURN[1][1] * g + HALF_TURN[1][2] * b;
    data[i + 2] = HALF_TURN[2][0] * r + HALF_TURN[2][1] * g + HALF_TURN[2][2] * b;
  }
}
