// @vitest-environment happy-dom
import { beforeEach, describe, expect, it } from "vitest";
import { errorText, requireElement } from "./dom";

describe("requireElement", () => {
  beforeEach(() => {
    document.body.innerHTML = `
      <section data-view="library"><button data-add-files>PDF 추가</button></section>
      <button data-add-files>outside</button>
      <div data-toast></div>`;
  });

  it("gives the first match inside the scope, of the asked kind", () => {
    const library = requireElement(document, "[data-view='library']", HTMLElement);
    const button = requireElement(library, "[data-add-files]", HTMLButtonElement);
    expect(button.textContent).toBe("PDF 추가");
    expect(requireElement(document, "[data-add-files]", HTMLButtonElement)).toBe(button);
  });

  it.each([
    ["nothing matches", document, "[data-missing]", HTMLElement],
    ["the element is of another kind", document, "[data-toast]", HTMLButtonElement],
  ])("fails naming the selector when %s", (_case, scope, selector, kind) => {
    expect(() => requireElement(scope, selector, kind)).toThrow(`화면 요소가 없습니다: ${selector}`);
  });

  it("does not look outside its scope", () => {
    const toast = requireElement(document, "[data-toast]", HTMLElement);
    expect(() => requireElement(toast, "[data-add-files]", HTMLButtonElement)).toThrow(
      "화면 요소가 없습니다: [data-add-files]",
    );
  });
});

describe("errorText", () => {
  it.each([
    ["an error's message", new Error("파일이 아닙니다: /a.pdf"), "파일이 아닙니다: /a.pdf"],
    ["a subclass's message", new TypeError("Load failed"), "Load failed"],
    ["a text as it is", "unknown path", "unknown path"],
    ["an empty text as it is", "", ""],
    ["a number", 42, "알 수 없는 오류"],
    ["null", null, "알 수 없는 오류"],
    ["undefined", undefined, "알 수 없는 오류"],
    ["a plain object with a message", { message: "looks like an error" }, "알 수 없는 오류"],
  ])("gives %s", (_case, value, expected) => {
    expect(errorText(value)).toBe(expected);
  });
});
