// Night pages: lightness turned over and hue kept, as one CSS filter on the
// page canvases, so switching costs no render: the compositor applies it to
// pictures already drawn. Inverting to 0.92 rather than 1 leaves paper near
// the reader's dark background instead of pure black, and ink a soft white.
// PDF.js's pageColors was left aside: it needs a render of every page again,
// and a scanned page is one picture, which it would leave as it is.

/** How far the inversion goes: paper lands at 1 - this, ink at this. */
export const NIGHT_INVERT = 0.92;
export const NIGHT_FILTER = `invert(${NIGHT_INVERT}) hue-rotate(180deg)`;

export type Rgb = readonly [number, number, number];

const clamp = (value: number) => Math.min(1, Math.max(0, value));

/** hue-rotate(180deg) as the filter effects define it: a turn about the grey axis, weighted by luminance. */
const HALF_TURN = [
  [-0.574, 1.43, 0.144],
  [0.426, 0.43, 0.144],
  [0.426, 1.43, -0.856],
] as const;

/** What NIGHT_FILTER makes of a colour, channels 0 to 1 (sRGB), each step clamped as a filter primitive's result is. */
export function nightColour([r, g, b]: Rgb): [number, number, number] {
  const turned = [r, g, b].map((value) => clamp(NIGHT_INVERT * (1 - value) + (1 - NIGHT_INVERT) * value));
  return HALF_TURN.map((row) => clamp(row[0] * turned[0] + row[1] * turned[1] + row[2] * turned[2])) as [number, number, number];
}

/**
 * The same mapping done on the pixels themselves: the other way it could be
 * done, kept to measure against the filter (tests/bench/trim-night.mjs).
 */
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
