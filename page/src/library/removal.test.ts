// @vitest-environment happy-dom
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import pageHtml from "../../index.html?raw";
import { newBook, serializeLibrary } from "../shared/library-document";
import { removeWithUndo, type RemovalParts } from "./removal";
import { LibraryStore } from "../shared/library-store";
import { Toast } from "../shared/toast";

const toastText = () => document.querySelector("[data-toast-text]")!.textContent;
const undoButton = () => document.querySelector<HTMLButtonElement>("[data-toast-action]")!;

async function parts(): Promise<RemovalParts & { store: LibraryStore; forgotten: string[] }> {
  const books = ["/b/A.pdf", "/b/B.pdf", "/b/C.pdf", "/b/D.pdf"].map((path) => newBook(path, 1));
  const text = serializeLibrary({ version: 1, books, lastBookPath: null });
  const store = new LibraryStore({ loadLibrary: async () => text, saveLibrary: async () => null });
  await store.load();
  const forgotten: string[] = [];
  return { store, forgotten, documents: { forget: (path) => forgotten.push(path) }, toast: new Toast() };
}

// Never opened and added together, the books are displayed in stored order.
const storedOrder = (store: LibraryStore) => store.books.map((book) => book.title);

describe("removeWithUndo", () => {
  beforeEach(() => {
    vi.useFakeTimers();
    document.body.innerHTML = new DOMParser().parseFromString(pageHtml, "text/html").body.innerHTML;
  });

  afterEach(() => {
    vi.useRealTimers();
  });

  it("removes, tells, and puts the record back at its former index on undo", async () => {
    const p = await parts();
    removeWithUndo(p, "/b/B.pdf");
    expect(storedOrder(p.store)).toEqual(["A", "C", "D"]);
    expect(p.forgotten).toEqual(["/b/B.pdf"]);
    expect(toastText()).toBe("서재에서 뺐어요 — B");
    expect(undoButton().textContent).toBe("되돌리기");
    expect(undoButton().hidden).toBe(false);

    undoButton().click();
    expect(storedOrder(p.store)).toEqual(["A", "B", "C", "D"]);
    expect(document.querySelector<HTMLElement>("[data-toast]")!.hidden).toBe(true);
  });

  it("lets only the latest removal be undone", async () => {
    const p = await parts();
    removeWithUndo(p, "/b/A.pdf");
    removeWithUndo(p, "/b/C.pdf");
    expect(toastText()).toBe("서재에서 뺐어요 — C");
    undoButton().click();
    expect(storedOrder(p.store)).toEqual(["B", "C", "D"]);
  });

  it("does nothing for a path that is not in the library", async () => {
    const p = await parts();
    const show = vi.spyOn(p.toast, "show");
    removeWithUndo(p, "/b/none.pdf");
    expect(show).not.toHaveBeenCalled();
    expect(p.forgotten).toEqual([]);
  });
});
