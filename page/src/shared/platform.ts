// The platform operations the page may use besides its commands: the window,
// the open dialog, the URL opener and the application version.
import { invokeCommand } from "./host";

export const CLOSE_REQUESTED = "close-requested";
export const OPEN_FILES = "open-files";

export const setWindowTitle = (title: string) => invokeCommand("window:set_title", { title }) as Promise<null>;
export const isFullscreen = () => invokeCommand("window:is_fullscreen") as Promise<boolean>;
export const setFullscreen = (fullscreen: boolean) =>
  invokeCommand("window:set_fullscreen", { fullscreen }) as Promise<null>;
/** Ends the close handshake: the window goes away. */
export const destroyWindow = () => invokeCommand("window:destroy") as Promise<null>;
export const appVersion = () => invokeCommand("app:version") as Promise<string>;
export const openUrl = (url: string) => invokeCommand("opener:open_url", { url }) as Promise<null>;

export interface FileFilter {
  name: string;
  extensions: string[];
}

/** Several files; null when the user cancels. */
export const openFilesDialog = (filters: FileFilter[], title?: string) =>
  invokeCommand("dialog:open", { multiple: true, filters, title }) as Promise<string[] | null>;

/** One folder; null when the user cancels. */
export const openFolderDialog = (title?: string) =>
  invokeCommand("dialog:open", { directory: true, title }) as Promise<string | null>;
