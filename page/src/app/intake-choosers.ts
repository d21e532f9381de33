// The add-files and add-folder actions: the native open dialog, one at a
// time, feeding what was chosen to the intake rule.
import type { FileFilter } from "../shared/platform";

export const PDF_FILTERS: FileFilter[] = [{ name: "PDF", extensions: ["pdf"] }];

/** What the dialog answered as a list: nothing when cancelled, a lone path as a list of one. */
export function chosenPaths(answer: unknown): string[] {
  if (typeof answer === "string") return answer === "" ? [] : [answer];
  if (Array.isArray(answer)) return answer.filter((path): path is string => typeof path === "string" && path !== "");
  return [];
}

export interface ChooserParts {
  openFilesDialog: (filters: FileFilter[]) => Promise<unknown>;
  openFolderDialog: () => Promise<unknown>;
  intakePaths: (paths: string[]) => Promise<void>;
}

export class BookChoosers {
  readonly #parts: ChooserParts;
  // The host's dialog does not block the window: a second click or Ctrl+O
  // while one is open would stack another.
  #dialogOpen = false;

  constructor(parts: ChooserParts) {
    this.#parts = parts;
  }

  chooseFiles(): Promise<void> {
    return this.#choose(() => this.#parts.openFilesDialog(PDF_FILTERS));
  }

  chooseFolder(): Promise<void> {
    return this.#choose(() => this.#parts.openFolderDialog());
  }

  async #choose(open: () => Promise<unknown>): Promise<void> {
    if (this.#dialogOpen) return;
    this.#dialogOpen = true;
    let answer: unknown;
    try {
      answer = await open();
    } catch {
      // A dialog that fails to open is not the user's to act on.
      return;
    } finally {
      this.#dialogOpen = false;
    }
    const paths = chosenPaths(answer);
    if (paths.length > 0) await this.#parts.intakePaths(paths);
  }
}
