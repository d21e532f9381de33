// What one frame shows of the screens and the page canvases, read from the
// page as it stands; for the frame logs of tests and benchmarks.

export interface ReaderFrame {
  /** The frame's time, ms since the page's navigation. */
  at: number;
  library: boolean;
  reader: boolean;
  /** Per canvas, left then right: "kept:<tag>", "page <n>" or "-". */
  sides: string[];
}

function sideOf(canvas: HTMLCanvasElement | null): string {
  if (!canvas) return "-";
  if (canvas.dataset.reopenPicture !== undefined) return `kept:${canvas.dataset.reopenPicture}`;
  return canvas.dataset.pageNumber ? `page ${canvas.dataset.pageNumber}` : "-";
}

const shows = (selector: string) => document.querySelector<HTMLElement>(selector)?.hidden === false;

export function frameAt(now: number): ReaderFrame {
  return {
    at: now,
    library: shows('[data-view="library"]'),
    reader: shows('[data-view="reader"]'),
    sides: [sideOf(document.querySelector('[data-page="left"]')), sideOf(document.querySelector('[data-page="right"]'))],
  };
}

/** The reader with a kept picture on a side. */
export const showsPicture = (frame: ReaderFrame): boolean => frame.reader && frame.sides.some((side) => side.startsWith("kept:"));

/** The reader with its pages drawn and no kept picture left. */
export const showsPages = (frame: ReaderFrame): boolean =>
  frame.reader && frame.sides.some((side) => side.startsWith("page ")) && !frame.sides.some((side) => side.startsWith("kept:"));
