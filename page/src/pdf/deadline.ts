// A page render that waits on PDF.js for ever (a promise inside the library
// that never settles, such as a font the engine never finishes loading) would
// hold the one render queue and leave the page blank: every render gets a
// deadline instead, and work past it is told to stop through its signal.

/** Rejects at the deadline with this when the work has not settled. */
export class DeadlinePassed extends Error {
  constructor(readonly ms: number) {
    super(`${ms} ms 안에 끝나지 않았습니다`);
    this.name = "DeadlinePassed";
  }
}

/**
 * Runs work with a signal that aborts at the deadline or when `outer` aborts,
 * and settles by then whether or not the work listens to its signal.
 */
export function withDeadline<T>(ms: number, outer: AbortSignal | null, work: (signal: AbortSignal) => Promise<T>): Promise<T> {
  const control = new AbortController();
  const onOuterAbort = () => control.abort(outer?.reason);
  if (outer?.aborted) control.abort(outer.reason);
  else outer?.addEventListener("abort", onOuterAbort, { once: true });
  const timer = setTimeout(() => control.abort(new DeadlinePassed(ms)), ms);

  return new Promise<T>((resolve, reject) => {
    const onAbort = () => reject(control.signal.reason);
    if (control.signal.aborted) {
      onAbort();
    } else {
      control.signal.addEventListener("abort", onAbort, { once: true });
    }
    let running: Promise<T>;
    try {
      running = work(control.signal);
    } catch (error) {
      running = Promise.reject(error);
    }
    running.then(resolve, reject).finally(() => {
      clearTimeout(timer);
      outer?.removeEventListener("abort", onOuterAbort);
      control.signal.removeEventListener("abort", onAbort);
    });
  });
}
