// Page-wide keys, after the reader has taken its own: Ctrl/Cmd+O opens files,
// and the engine's reload, print, find and similar shortcuts are kept away.

export type GlobalKeyAction = "open-files" | "cancel" | null;

export interface KeyLike {
  key: string;
  code: string;
  ctrlKey: boolean;
  metaKey: boolean;
}

const ENGINE_KEYS = new Set(["F5", "F3", "F7"]);
const ENGINE_SHORTCUTS = new Set(["KeyR", "KeyP", "KeyF", "KeyG", "KeyU", "KeyJ"]);

export function globalKeyAction(event: KeyLike): GlobalKeyAction {
  const modifier = event.ctrlKey || event.metaKey;
  if (modifier && event.code === "KeyO") return "open-files";
  if (ENGINE_KEYS.has(event.key)) return "cancel";
  if (modifier && !(event.ctrlKey && event.metaKey) && ENGINE_SHORTCUTS.has(event.code)) return "cancel";
  return null;
}

export function installGlobalKeys(openFiles: () => void, target: Window = window): void {
  target.addEventListener("contextmenu", (event) => event.preventDefault());
  target.addEventListener("keydown", (event) => {
    const action = globalKeyAction(event);
    if (action === null) return;
    event.preventDefault();
    if (action === "open-files") openFiles();
  });
}
