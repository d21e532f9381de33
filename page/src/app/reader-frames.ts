// For end-to-end tests and benchmarks, loaded with the automation hook before
// the page starts: at every animation frame in which it changed, which screen
// shows and what each page canvas holds, so a test can tell what the first
// frame of an open showed.
import { frameAt, type ReaderFrame } from "./screen-frame";

export type { ReaderFrame };

const frames: ReaderFrame[] = [];

function tick(now: number): void {
  const frame = frameAt(now);
  const last = frames.at(-1);
  if (!last || last.library !== frame.library || last.reader !== frame.reader || last.sides.join() !== frame.sides.join()) {
    frames.push(frame);
  }
  requestAnimationFrame(tick);
}

requestAnimationFrame(tick);

export const readerFrames = {
  /** The frames that changed what shows, from the given time on. */
  since: (from = 0): ReaderFrame[] => frames.filter((frame) => frame.at >= from).map((frame) => ({ ...frame })),
};
