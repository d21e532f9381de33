// Order statistics of a benchmark's samples.

const sorted = (xs) => [...xs].sort((a, b) => a - b);

/** The sample a share q (0 to 1) of the way up the sorted samples; NaN without samples. */
export function quantile(xs, q) {
  if (xs.length === 0) return NaN;
  return sorted(xs)[Math.min(xs.length - 1, Math.floor(q * xs.length))];
}

/** The middle sample (of two, the upper). */
export const median = (xs) => quantile(xs, 0.5);

/** The p-th percentile by nearest rank. */
export function percentile(xs, p) {
  if (xs.length === 0) return NaN;
  return sorted(xs)[Math.min(xs.length - 1, Math.ceil((p / 100) * xs.length) - 1)];
}

export const mean = (xs) => xs.reduce((a, b) => a + b, 0) / xs.length;
