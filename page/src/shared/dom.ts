// The page's only element lookup, and the text shown for any failure.

type ElementKind<T extends Element> = abstract new (...args: never[]) => T;

export function requireElement<T extends Element>(scope: ParentNode, selector: string, kind: ElementKind<T>): T {
  const element = scope.querySelector(selector);
  if (!(element instanceof kind)) throw new Error(`화면 요소가 없습니다: ${selector}`);
  return element;
}

export function errorText(value: unknown): string {
  if (value instanceof Error) return value.message;
  if (typeof value === "string") return value;
  return "알 수 없는 오류";
}

const TEXT_INPUTS = new Set(["text", "search", "password", "number", "email", "url", "tel", ""]);

/**
 * True for an element that takes typed text, or anything inside an open modal
 * dialog: keys typed there belong to it, never to the screen's own shortcuts.
 */
export function ownsTypedKeys(target: EventTarget | null): boolean {
  if (!(target instanceof Element)) return false;
  if (target.closest("dialog[open]")) return true;
  if (target instanceof HTMLTextAreaElement) return true;
  if (target instanceof HTMLInputElement) return TEXT_INPUTS.has(target.type);
  return target instanceof HTMLElement && target.isContentEditable;
}
