// The page's start-up: the one place where its objects are made and wired.
import { setupAbout } from "../library/about";
import { installDropIntake } from "./drop-intake";
import { installGlobalKeys } from "./global-keys";
import { BookIntake } from "./intake";
import { IntakeBusy } from "./intake-busy";
import { BookChoosers } from "./intake-choosers";
import { CoverCache } from "../library/covers";
import { LibraryView } from "../library/library-view";
import { removeWithUndo } from "../library/removal";
import { LibraryStore } from "../shared/library-store";
import { Toast } from "../shared/toast";
import { createDocumentCache, isProtected, startPdfWorker, type LoadedDocument } from "../pdf/pdf";
import { PasswordDialog } from "../reader/password-dialog";
import { ReaderView } from "../reader/reader-view";
import { titleFromPath } from "../shared/book-paths";
import { fileInfo, listPdfs, takePendingFiles } from "../shared/commands";
import { errorText, requireElement } from "../shared/dom";
import { listenHost } from "../shared/host";
import {
  CLOSE_REQUESTED,
  destroyWindow,
  OPEN_FILES,
  openFilesDialog,
  openFolderDialog,
} from "../shared/platform";

export interface StartedPage {
  store: LibraryStore;
  documents: ReturnType<typeof createDocumentCache>;
  toast: Toast;
  reader: ReaderView;
  covers: CoverCache;
  library: LibraryView;
  intake: BookIntake;
  choosers: BookChoosers;
  busy: IntakeBusy;
  dropOverlay: HTMLElement;
}

let started: StartedPage | null = null;

/** The running page's objects once start-up has made them; for the test hook. */
export function startedPage(): StartedPage | null {
  return started;
}

async function wirePage(): Promise<void> {
  const store = new LibraryStore();
  // The paths the program was started with come beside the library, so that
  // a book read before is asked for before anything else starts.
  const [, launched] = await Promise.all([store.load(), takePendingFiles()]);

  const documents = createDocumentCache();
  const toast = new Toast();
  const libraryRoot = requireElement(document, '[data-view="library"]', HTMLElement);
  const readerRoot = requireElement(document, '[data-view="reader"]', HTMLElement);
  const dropOverlay = requireElement(document, "[data-drop-overlay]", HTMLElement);
  const busy = new IntakeBusy();

  // Cover changes before the library screen exists have nothing to repaint.
  let library: LibraryView | undefined;
  const covers = new CoverCache(store, (path) => library?.updateCover(path));
  const intake: BookIntake = new BookIntake({
    store,
    documents,
    covers,
    toast,
    library: () => shelf,
    reader: () => reader,
    fileInfo,
    listPdfs,
    takePendingFiles,
    busy,
  });
  const passwords = new PasswordDialog(document);
  // Only the reader's own open asks for a password; a protected book's cover
  // is drawn from that open, the one that has it.
  const openBook = async (path: string): Promise<LoadedDocument> => {
    const title = store.find(path)?.title ?? titleFromPath(path);
    const doc = await documents.open(path, (reason) => passwords.ask(title, reason));
    if (isProtected(doc)) void covers.drawFromOpen(path, doc);
    return doc;
  };
  const reader = new ReaderView({
    root: readerRoot,
    store,
    openBook,
    onBack: () => {
      passwords.dismiss();
      return intake.backToLibrary();
    },
  });
  const shelf = new LibraryView({
    root: libraryRoot,
    store,
    covers,
    onOpen: (path) => void intake.openFromLibrary(path),
    onRemove: (path) => removeWithUndo({ store, documents, toast }, path),
  });
  library = shelf;
  const intakePaths = (paths: string[]) => intake.intakePaths(paths);
  const choosers = new BookChoosers({ openFilesDialog, openFolderDialog, intakePaths });
  started = { store, documents, toast, reader, covers, library: shelf, intake, choosers, busy, dropOverlay };

  // A book handed over at launch opens first: its record and kept picture
  // go ahead of the library's first paint, its covers and PDF.js's worker,
  // and the library stays hidden behind the reader.
  const launchOpen = launched.length > 0 ? intake.intakePaths(launched, true) : Promise.resolve();

  for (const button of document.querySelectorAll("[data-add-files]")) {
    button.addEventListener("click", () => void choosers.chooseFiles());
  }
  for (const button of document.querySelectorAll("[data-add-folder]")) {
    button.addEventListener("click", () => void choosers.chooseFolder());
  }
  setupAbout();
  installGlobalKeys(() => {
    if (!reader.isActive) void choosers.chooseFiles();
  });
  await installDropIntake({ overlay: dropOverlay, listen: listenHost, intakePaths });
  await listenHost(OPEN_FILES, () => {
    void intake.drainPendingFiles();
  });
  // The window goes only once the last change is on disk.
  await listenHost(CLOSE_REQUESTED, () => {
    void store.flush().then(() => destroyWindow().catch(() => {}));
  });
  await launchOpen;
  if (!reader.isActive) shelf.show();
  // Once the first screen has painted, so that the worker's start does not
  // delay it; a book's open has started it already.
  requestAnimationFrame(() => setTimeout(startPdfWorker, 0));
  // Paths handed over before the page listened for them.
  await intake.drainPendingFiles();
}

export async function startPage(): Promise<void> {
  try {
    await wirePage();
  } catch (error) {
    console.error("Leafwend을 시작하지 못했습니다", error);
    document.body.textContent = `Leafwend을 시작하지 못했어요: ${errorText(error)}`;
  }
}
