// For end-to-end tests and benchmarks, loaded with the automation hook before
// the page starts: at every animation frame in which it changed, which screen
// shows and what each page canvas holds, so a test can tell what the first
// frame of an open showed.

export interface ReaderFrame {
  /** The frame's time, ms since the page's navigation. */
  at: number;
  library: boolean;
  reader: boolean;
  /** Per canvas, left then right: "kept:<tag>", "page <n>" or "-". */
  sides: string[];
}

const frames: ReaderFrame[] = [];

function sideOf(canvas: HTMLCanvasElement | null): string {
  if (!canvas) return "-";
  if (canvas.dataset.reopenPicture !== undefined) return `kept:${canvas.dataset.reopenPicture}`;
  return canvas.dataset.pageNumber ? `page ${canvas.dataset.pageNumber}` : "-";
}

const shows = (selector: string) => document.querySelector<HTMLElement>(selector)?.hidden === false;

function tick(now: number): void {
  const frame: ReaderFrame = {
    at: now,
    library: shows('[data-view="library"]'),
    reader: shows('[data-view="reader"]'),
    sides: [sideOf(document.querySelector('[data-page="left"]')), sideOf(document.querySelector('[data-page="right"]'))],
  };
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
