// For benchmarks, loaded with the automation hook before the page starts: the
// time of every animation frame, and the frames at which the number of book
// cards and of drawn covers changed.

export interface FrameCount {
  at: number;
  cards: number;
  ready: number;
}

const frames: number[] = [];
const counts: FrameCount[] = [];

function tick(now: number): void {
  frames.push(now);
  const cards = document.getElementsByClassName("book-card").length;
  const ready = document.querySelectorAll('.book-card .cover[data-state="ready"] img').length;
  const last = counts.at(-1);
  if (last === undefined || last.cards !== cards || last.ready !== ready) counts.push({ at: now, cards, ready });
  requestAnimationFrame(tick);
}

requestAnimationFrame(tick);

export const frameLog = {
  /** Frame start times (ms since the page's navigation) from the given time on. */
  frames: (from = 0): number[] => frames.filter((time) => time >= from),
  counts: (): FrameCount[] => counts.map((count) => ({ ...count })),
};
