import { describe, expect, it } from "vitest";
import { fillProductFields } from "./product-fields";

const product = { name: "Leafwend", homePage: "https://leafwend.app", supportPage: "https://leafwend.app/support" };

describe("fillProductFields", () => {
  it("writes every field into the document, escaped for an attribute", () => {
    const html = `<button data-link="{{homePage}}"></button><button data-link="{{ supportPage }}"></button>`;
    expect(fillProductFields(html, product)).toBe(
      `<button data-link="https://leafwend.app"></button><button data-link="https://leafwend.app/support"></button>`,
    );
    expect(fillProductFields(`a="{{homePage}}"`, { homePage: `x" onclick="y&<` })).toBe(
      `a="x&#34; onclick=&#34;y&#38;&#60;"`,
    );
  });

  it.each([
    ["an unknown field", "{{homePag}}", product],
    ["a field that is not text", "{{version}}", { version: 1 }],
    ["an empty field", "{{homePage}}", { homePage: "" }],
  ])("fails on %s rather than leaving it in the page", (_case, html, fields) => {
    expect(() => fillProductFields(html, fields)).toThrow(/product\.json has no text field/);
  });

  it("leaves text without the double braces alone", () => {
    const html = `<style>a { color: red }</style><p>{homePage}</p>`;
    expect(fillProductFields(html, product)).toBe(html);
  });
});
