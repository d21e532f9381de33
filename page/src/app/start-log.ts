// For the cold-start benchmark, loaded only when the host was started to log
// its start: when the page's script ran, its first frame, the reader's first
// frame, the first with a kept picture and the first with the pages drawn,
// each as ms since the epoch from the page's monotonic clock, handed to the
// host's `start_log` command, which writes it beside the host's own steps.
import { frameAt, showsPages, showsPicture } from "./screen-frame";

const logged = new Set<string>();

function log(event: string, now: number, detail?: unknown): void {
  if (logged.has(event)) return;
  logged.add(event);
  const at = (performance.timeOrigin + now).toFixed(1);
  const line = detail === undefined ? `${event} ${at}` : `${event} ${at} ${JSON.stringify(detail)}`;
  window.leafwendHost?.invoke("start_log", { line }).catch(() => {});
}

/** The navigation's own milestones and each script's fetch, ms since the page's navigation. */
function timings(): Record<string, number> {
  const found: Record<string, number> = {};
  const [navigation] = performance.getEntriesByType("navigation") as PerformanceNavigationTiming[];
  if (navigation) {
    for (const key of ["fetchStart", "responseEnd", "domInteractive", "domContentLoadedEventEnd", "loadEventEnd"] as const)
      found[key] = Math.round(navigation[key] * 10) / 10;
  }
  for (const entry of performance.getEntriesByType("resource") as PerformanceResourceTiming[]) {
    if (entry.initiatorType !== "script" && !entry.name.endsWith(".js")) continue;
    found[`${new URL(entry.name).pathname} end`] = Math.round(entry.responseEnd * 10) / 10;
  }
  return found;
}

function tick(now: number): void {
  const frame = frameAt(now);
  log("first-frame", now);
  if (frame.reader) log("reader-frame", now, frame.sides);
  if (showsPicture(frame)) log("picture", now, frame.sides);
  if (showsPages(frame)) {
    const heights = ["left", "right"].map((side) => document.querySelector<HTMLCanvasElement>(`[data-page="${side}"]`)?.height ?? 0);
    log("pages", now, { sides: frame.sides, heights });
    log("timings", performance.now(), { origin: performance.timeOrigin, ...timings() });
    return;
  }
  requestAnimationFrame(tick);
}

log("script", performance.now());
requestAnimationFrame(tick);
