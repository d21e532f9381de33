// Waiting for work the test set going: each turn is a zero-delay timer, so
// the promise steps queued before it and the timers due before it run.

/** Waits the given number of turns of the event loop. */
export async function tick(turns = 1): Promise<void> {
  for (let turn = 0; turn < turns; turn += 1) await new Promise((resolve) => setTimeout(resolve, 0));
}
