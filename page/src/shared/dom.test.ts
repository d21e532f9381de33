// @vitest-environment happy-dom
import { beforeEach, describe, expect, it } from "vitest";
import { errorText, ownsTypedKeys, requireElement } from "./dom";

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

describe("ownsTypedKeys", () => {
  beforeEach(() => {
    document.body.innerHTML = `
      <input data-case="text" type="text" /><input data-case="plain" /><input data-case="password" type="password" />
      <input data-case="number" type="number" /><input data-case="search" type="search" />
      <input data-case="range" type="range" /><input data-case="checkbox" type="checkbox" />
      <textarea data-case="textarea"></textarea><div data-case="editable" contenteditable="true"></div>
      <button data-case="button">b</button><canvas data-case="canvas"></canvas>
      <dialog open><button data-case="dialog-button">ok</button></dialog>
      <dialog><button data-case="closed-dialog-button">ok</button></dialog>`;
  });

  it.each([
    ["text", true],
    ["plain", true],
    ["password", true],
    ["number", true],
    ["search", true],
    ["textarea", true],
    ["editable", true],
    ["dialog-button", true],
    ["range", false],
    ["checkbox", false],
    ["button", false],
    ["canvas", false],
    ["closed-dialog-button", false],
  ])("%s: %s", (name, owns) => {
    expect(ownsTypedKeys(document.querySelector(`[data-case="${name}"]`))).toBe(owns);
  });

  it("is false for the window and for nothing", () => {
    expect([ownsTypedKeys(window), ownsTypedKeys(null)]).toEqual([false, false]);
  });
});
