// A document's lifetime as an abort signal: once the document is closed or has
// lost a range read, everything still waiting on it ends with that reason
// instead of waiting on PDF.js for ever.

/** Settles like work, or rejects with the signal's reason as soon as it aborts. */
export function untilAborted<T>(signal: AbortSignal, work: Promise<T>): Promise<T> {
  if (signal.aborted) {
    work.catch(() => {});
    return Promise.reject(signal.reason);
  }
  return new Promise<T>((resolve, reject) => {
    const onAbort = () => reject(signal.reason);
    signal.addEventListener("abort", onAbort, { once: true });
    work.then(
      (value) => {
        signal.removeEventListener("abort", onAbort);
        resolve(value);
      },
      (error: unknown) => {
        signal.removeEventListener("abort", onAbort);
        reject(error);
      },
    );
  });
}

/**
 * Runs work with a signal that aborts with the first of the two. The listeners
 * on both go when the work settles: the document's life signal outlives
 * thousands of renders and must not keep one listener for each.
 */
export async function whileEither<T>(a: AbortSignal, b: AbortSignal, work: (signal: AbortSignal) => Promise<T>): Promise<T> {
  if (a.aborted) return work(a);
  if (b.aborted) return work(b);
  const both = new AbortController();
  const onA = () => both.abort(a.reason);
  const onB = () => both.abort(b.reason);
  a.addEventListener("abort", onA, { once: true });
  b.addEventListener("abort", onB, { once: true });
  try {
    return await work(both.signal);
  } finally {
    a.removeEventListener("abort", onA);
    b.removeEventListener("abort", onB);
  }
}
