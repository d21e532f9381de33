// Files dropped on the window, whichever screen is in front: the overlay
// while something hovers, and the intake rule for what lands.
import type { HostEvent, Unlisten } from "../shared/host";

export const DRAG_EVENTS = ["drag-enter", "drag-over", "drag-drop", "drag-leave"] as const;

/** The dropped paths of a drop event; anything malformed counts as none. */
export function droppedPaths(payload: unknown): string[] {
  if (typeof payload !== "object" || payload === null) return [];
  const { paths } = payload as { paths?: unknown };
  if (!Array.isArray(paths)) return [];
  return paths.filter((path): path is string => typeof path === "string" && path !== "");
}

export interface DropParts {
  overlay: HTMLElement;
  listen: (event: string, handler: (event: HostEvent) => void) => Promise<Unlisten>;
  intakePaths: (paths: string[]) => Promise<void>;
  /** Where drags could start inside the page; none is wanted. */
  target?: Window;
}

export async function installDropIntake(parts: DropParts): Promise<void> {
  const { overlay } = parts;
  // Our own images and selections are not books: a drag started in the page
  // would show the overlay and end as "no PDF found".
  (parts.target ?? window).addEventListener("dragstart", (event) => event.preventDefault());
  const handlers: Record<(typeof DRAG_EVENTS)[number], (event: HostEvent) => void> = {
    "drag-enter": () => {
      overlay.hidden = false;
    },
    "drag-over": () => {
      overlay.hidden = false;
    },
    "drag-leave": () => {
      overlay.hidden = true;
    },
    "drag-drop": (event) => {
      overlay.hidden = true;
      void parts.intakePaths(droppedPaths(event.payload));
    },
  };
  for (const name of DRAG_EVENTS) await parts.listen(name, handlers[name]);
}
