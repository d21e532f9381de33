// The table of contents: a bar button and a panel beside the book listing the
// book's outline as a tree. Entries jump to the spread holding their page; the
// chapter being read is marked and kept in view. Whether the panel is open is
// one setting for every book. The tree's rules are in outline-tree.ts.
import { ClippedScroll } from "../../shared/clipped-scroll";
import { requireElement } from "../../shared/dom";
import type { OutlineEntry } from "../../pdf/outline";
import type { LoadedDocument } from "../../pdf/types";
import { giveFocusToBook } from "../book-focus";
import { ancestorsOf, currentRow, flattenOutline, hasChildren, treeMove, type OutlineRow } from "../outline-tree";
import type { ReaderCommands, ReaderControl } from "../reader-control";
import type { ReaderState } from "../reader-state";
import type { ReaderStore } from "../reader-store";
import { TEXTS } from "../reader-texts";
import { spreadOfPage } from "../spread";

export type ReadOutline = (doc: LoadedDocument) => Promise<OutlineEntry[]>;

export class OutlinePanel implements ReaderControl {
  readonly #state: ReaderState;
  readonly #store: ReaderStore;
  readonly #commands: ReaderCommands;
  readonly #read: ReadOutline;
  readonly #button: HTMLButtonElement;
  readonly #panel: HTMLElement;
  readonly #tree: HTMLElement;
  /** The book the rows belong to. */
  #document: LoadedDocument | null = null;
  #rows: OutlineRow[] = [];
  /** Each row's entry element and its children's list, made when the panel is first shown. */
  #items: HTMLElement[] = [];
  #groups: (HTMLElement | null)[] = [];
  readonly #expanded = new Set<number>();
  #current = -1;
  #focused = -1;

  constructor(root: HTMLElement, state: ReaderState, store: ReaderStore, commands: ReaderCommands, read: ReadOutline) {
    this.#state = state;
    this.#store = store;
    this.#commands = commands;
    this.#read = read;
    this.#button = requireElement(root, "[data-outline-toggle]", HTMLButtonElement);
    this.#panel = requireElement(root, "[data-outline]", HTMLElement);
    new ClippedScroll(this.#panel, requireElement(root, "[data-outline-scrollbar]", HTMLElement));
    this.#tree = requireElement(root, "[data-outline-tree]", HTMLElement);
    this.#button.textContent = TEXTS.outline;
    this.#button.addEventListener("click", () => this.toggle(false));
    // A pointer jumps or folds without taking the focus: the reader's keys keep working after a click.
    this.#tree.addEventListener("mousedown", (event) => event.preventDefault());
    this.#tree.addEventListener("click", (event) => this.#clicked(event));
    this.#reset();
  }

  get isOpen(): boolean {
    return !this.#panel.hidden;
  }

  /** Opens or closes the panel, and remembers that; withFocus moves the focus into it on opening. */
  toggle(withFocus: boolean): void {
    if (this.#rows.length === 0) return;
    const open = !this.isOpen;
    this.#store.updateSettings({ outlineOpen: open });
    this.#show(open);
    if (open && withFocus) this.#focus(this.#current >= 0 ? this.#current : 0);
  }

  opening(): void {
    this.#reset();
  }

  failed(): void {
    this.#reset();
  }

  closed(): void {
    this.#reset();
  }

  opened(): void {
    const doc = this.#state.document;
    if (!doc) return;
    this.#document = doc;
    let reading: Promise<OutlineEntry[]>;
    try {
      reading = this.#read(doc);
    } catch {
      reading = Promise.resolve([]);
    }
    // A broken outline is no outline; it never stops the book.
    void reading
      .catch(() => [])
      .then((entries) => {
        if (this.#document === doc && this.#state.document === doc) this.#setOutline(entries);
      });
  }

  moved(): void {
    if (this.#rows.length === 0) return;
    const { left, right } = this.#state.pagesNow();
    this.#markCurrent(currentRow(this.#rows, Math.max(left, right)));
  }

  takeKey(event: KeyboardEvent): boolean {
    if (!this.isOpen || !this.#panel.contains(document.activeElement)) return false;
    if (event.ctrlKey || event.metaKey || event.altKey) return false;
    if (event.code === "Escape") {
      this.#store.updateSettings({ outlineOpen: false });
      this.#show(false);
      return true;
    }
    const move = treeMove(event.code, this.#rows, this.#expanded, this.#focused);
    if (move === null) return false;
    if (move.kind === "focus") this.#focus(move.row);
    else if (move.kind === "expand" || move.kind === "collapse") this.#setExpanded(move.row, move.kind === "expand");
    else if (move.kind === "open") this.#jump(move.row);
    return true;
  }

  #reset(): void {
    this.#document = null;
    this.#rows = [];
    this.#items = [];
    this.#groups = [];
    this.#expanded.clear();
    this.#current = -1;
    this.#focused = -1;
    this.#tree.replaceChildren();
    this.#show(false);
    this.#button.disabled = true;
    this.#button.removeAttribute("title");
  }

  #setOutline(entries: OutlineEntry[]): void {
    this.#rows = flattenOutline(entries);
    const has = this.#rows.length > 0;
    this.#button.disabled = !has;
    this.#button.title = has ? TEXTS.outlineTooltip : TEXTS.outlineNone;
    if (!has) return;
    this.moved();
    if (this.#store.settings.outlineOpen === true) this.#show(true);
  }

  #show(open: boolean): void {
    if (open && this.#items.length === 0 && this.#rows.length > 0) this.#build();
    this.#panel.hidden = !open;
    this.#button.setAttribute("aria-expanded", String(open));
    if (open) this.#revealCurrent();
    else giveFocusToBook(this.#panel);
  }

  /** Every entry from the start; children of collapsed entries hidden, not absent. */
  #build(): void {
    const rows = this.#rows;
    const top = document.createDocumentFragment();
    const items: HTMLElement[] = [];
    const groups: (HTMLElement | null)[] = [];
    rows.forEach((row, index) => {
      const holder = document.createElement("li");
      holder.setAttribute("role", "none");
      const item = document.createElement("div");
      item.className = "outline-item";
      item.dataset.outlineItem = "";
      item.dataset.row = String(index);
      item.setAttribute("role", "treeitem");
      item.setAttribute("aria-level", String(row.depth + 1));
      item.style.setProperty("--depth", String(row.depth));
      item.tabIndex = -1;
      if (row.page === null) item.setAttribute("aria-disabled", "true");
      else item.dataset.page = String(row.page + 1);
      const twisty = document.createElement("span");
      twisty.className = "outline-twisty";
      twisty.dataset.outlineTwisty = "";
      twisty.setAttribute("aria-hidden", "true");
      const title = document.createElement("span");
      title.className = "outline-title";
      title.textContent = row.title === "" ? TEXTS.outlineUntitled : row.title;
      item.append(twisty, title);
      holder.append(item);
      let group: HTMLElement | null = null;
      if (hasChildren(rows, index)) {
        item.setAttribute("aria-expanded", "false");
        group = document.createElement("ul");
        group.className = "outline-group";
        group.setAttribute("role", "group");
        group.hidden = true;
        holder.append(group);
      }
      (row.parent >= 0 ? groups[row.parent]! : top).append(holder);
      items.push(item);
      groups.push(group);
    });
    this.#items = items;
    this.#groups = groups;
    this.#tree.replaceChildren(top);
    this.#expanded.clear();
    const start = this.#current >= 0 ? this.#current : 0;
    for (const ancestor of ancestorsOf(rows, start)) this.#setExpanded(ancestor, true);
    if (this.#current >= 0) items[this.#current].setAttribute("aria-current", "true");
    this.#setFocusable(start);
  }

  #clicked(event: MouseEvent): void {
    if (!(event.target instanceof Element)) return;
    const item = event.target.closest<HTMLElement>("[data-outline-item]");
    if (!item) return;
    const row = Number(item.dataset.row);
    if (event.target.closest("[data-outline-twisty]") && hasChildren(this.#rows, row)) {
      this.#setExpanded(row, !this.#expanded.has(row));
      return;
    }
    this.#setFocusable(row);
    this.#jump(row);
    // Read on with the keys where the pointer left off: they turn pages again.
    giveFocusToBook(this.#panel);
  }

  #jump(row: number): void {
    const page = this.#rows[row]?.page;
    if (page === null || page === undefined || !this.#state.hasDocument) return;
    void this.#commands.goToSpread(spreadOfPage(this.#state.geometry, page));
  }

  #setExpanded(row: number, expanded: boolean): void {
    const group = this.#groups[row];
    if (!group) return;
    if (expanded) this.#expanded.add(row);
    else this.#expanded.delete(row);
    group.hidden = !expanded;
    this.#items[row].setAttribute("aria-expanded", String(expanded));
    // Focus inside a folded subtree comes up to the entry that folded it.
    if (!expanded && this.#focused > row && this.#focused < this.#rows[row].end) this.#focus(row);
  }

  /** The one entry Tab reaches: a roving focus. */
  #setFocusable(row: number): void {
    const previous = this.#items[this.#focused];
    if (previous) previous.tabIndex = -1;
    this.#focused = row;
    const item = this.#items[row];
    if (item) item.tabIndex = 0;
  }

  #focus(row: number): void {
    this.#setFocusable(row);
    for (const ancestor of ancestorsOf(this.#rows, row)) if (!this.#expanded.has(ancestor)) this.#setExpanded(ancestor, true);
    const item = this.#items[row];
    item?.focus({ preventScroll: true });
    item?.scrollIntoView({ block: "nearest" });
  }

  #markCurrent(row: number): void {
    if (row === this.#current) return;
    this.#items[this.#current]?.removeAttribute("aria-current");
    this.#current = row;
    this.#items[row]?.setAttribute("aria-current", "true");
    if (this.isOpen) this.#revealCurrent();
  }

  /** Opens the tree down to the chapter being read and scrolls it into view. */
  #revealCurrent(): void {
    const row = this.#current;
    if (row < 0 || this.#items.length === 0) return;
    for (const ancestor of ancestorsOf(this.#rows, row)) if (!this.#expanded.has(ancestor)) this.#setExpanded(ancestor, true);
    if (!this.#panel.contains(document.activeElement)) this.#setFocusable(row);
    this.#items[row].scrollIntoView({ block: "nearest" });
  }
}
