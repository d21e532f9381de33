// The outline as the panel shows it: rows in reading order with their depth
// and parent, which row is the chapter being read, which rows a collapsed
// tree leaves visible, and where a key moves the focus. Pure, so the panel
// only draws what these say.
import type { OutlineEntry } from "../pdf/outline";

export interface OutlineRow {
  title: string;
  /** 0-based page, or null when the entry leads nowhere. */
  page: number | null;
  depth: number;
  /** Index of the parent row, -1 at the top. */
  parent: number;
  /** Index just past the row's last descendant: its subtree is [index + 1, end). */
  end: number;
}

/** Rows in preorder; iterative, so a deep outline cannot exhaust the stack. */
export function flattenOutline(entries: readonly OutlineEntry[]): OutlineRow[] {
  const rows: OutlineRow[] = [];
  const stack: { entries: readonly OutlineEntry[]; at: number; parent: number; depth: number }[] = [
    { entries, at: 0, parent: -1, depth: 0 },
  ];
  while (stack.length > 0) {
    const level = stack[stack.length - 1];
    if (level.at >= level.entries.length) {
      stack.pop();
      if (level.parent >= 0) rows[level.parent].end = rows.length;
      continue;
    }
    const entry = level.entries[level.at++];
    const index = rows.length;
    rows.push({ title: entry.title, page: entry.page, depth: level.depth, parent: level.parent, end: index + 1 });
    if (entry.children.length > 0) stack.push({ entries: entry.children, at: 0, parent: index, depth: level.depth + 1 });
  }
  return rows;
}

export function hasChildren(rows: readonly OutlineRow[], index: number): boolean {
  return rows[index].end > index + 1;
}

/**
 * The chapter being read when `page` is the last page in view: of the rows
 * that start at or before it, the one starting latest; among rows starting on
 * the same page the last in reading order (the innermost section). -1 when none.
 */
export function currentRow(rows: readonly OutlineRow[], page: number): number {
  let found = -1;
  let foundPage = -1;
  rows.forEach((row, index) => {
    if (row.page !== null && row.page <= page && row.page >= foundPage) {
      found = index;
      foundPage = row.page;
    }
  });
  return found;
}

/** The row's ancestors, nearest first. */
export function ancestorsOf(rows: readonly OutlineRow[], index: number): number[] {
  const found: number[] = [];
  for (let at = index < 0 ? -1 : rows[index].parent; at >= 0; at = rows[at].parent) found.push(at);
  return found;
}

/** Rows whose every ancestor is expanded, in order. */
export function visibleRows(rows: readonly OutlineRow[], expanded: ReadonlySet<number>): number[] {
  const shown: number[] = [];
  for (let index = 0; index < rows.length; ) {
    shown.push(index);
    index = hasChildren(rows, index) && !expanded.has(index) ? rows[index].end : index + 1;
  }
  return shown;
}

/** What a key does to a tree with the focus on `focused`. */
export type TreeMove =
  | { kind: "focus"; row: number }
  | { kind: "expand"; row: number }
  | { kind: "collapse"; row: number }
  | { kind: "open"; row: number }
  | { kind: "none" };

/** The tree's own keys by physical key, as a tree view's are everywhere; null for any other key. */
export function treeMove(key: string, rows: readonly OutlineRow[], expanded: ReadonlySet<number>, focused: number): TreeMove | null {
  const shown = visibleRows(rows, expanded);
  if (shown.length === 0) return null;
  const at = shown.indexOf(focused);
  const focus = (row: number | undefined): TreeMove => (row === undefined ? { kind: "none" } : { kind: "focus", row });
  if (at < 0) return ["ArrowDown", "ArrowUp", "Home", "End"].includes(key) ? focus(shown[0]) : null;
  switch (key) {
    case "ArrowDown":
      return focus(shown[at + 1]);
    case "ArrowUp":
      return focus(shown[at - 1]);
    case "Home":
      return focus(shown[0]);
    case "End":
      return focus(shown[shown.length - 1]);
    case "ArrowRight":
      if (!hasChildren(rows, focused)) return { kind: "none" };
      return expanded.has(focused) ? focus(focused + 1) : { kind: "expand", row: focused };
    case "ArrowLeft":
      if (hasChildren(rows, focused) && expanded.has(focused)) return { kind: "collapse", row: focused };
      return rows[focused].parent >= 0 ? focus(rows[focused].parent) : { kind: "none" };
    case "Enter":
    case "NumpadEnter":
    case "Space":
      return rows[focused].page === null ? { kind: "none" } : { kind: "open", row: focused };
    default:
      return null;
  }
}
