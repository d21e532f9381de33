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
