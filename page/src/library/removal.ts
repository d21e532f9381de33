// Taking a book off the shelf, with one undo. The file on disk, its cover
// status and its stored cover stay as they are.
import type { LibraryStore } from "../shared/library-store";
import type { ToastAction } from "../shared/toast";

export interface RemovalParts {
  store: Pick<LibraryStore, "remove" | "restore">;
  documents: { forget(path: string): void };
  toast: { show(text: string, action?: ToastAction): void };
}

/** A newer toast drops this one's action, so only the latest removal can be undone. */
export function removeWithUndo(parts: RemovalParts, path: string): void {
  const removed = parts.store.remove(path);
  if (removed === null) return;
  parts.documents.forget(path);
  parts.toast.show(`서재에서 뺐어요 — ${removed.book.title}`, {
    label: "되돌리기",
    onClick: () => parts.store.restore(removed.book, removed.index),
  });
}
