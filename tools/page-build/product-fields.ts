// Product identity lives in product.json alone; the page document names its
// fields as {{field}} and the build writes the values in.
import { readFileSync } from "node:fs";
import type { Plugin } from "vite";

export type Product = Record<string, unknown>;

const FIELD = /\{\{\s*([A-Za-z][A-Za-z0-9]*)\s*\}\}/g;

function escapeHtml(text: string): string {
  return text.replace(/[&<>"']/g, (char) => `&#${char.charCodeAt(0)};`);
}

/** Fills every {{field}}; an unknown or non-text field is an error, never left in the page. */
export function fillProductFields(html: string, product: Product): string {
  return html.replace(FIELD, (_match, field: string) => {
    const value = product[field];
    if (typeof value !== "string" || value === "") {
      throw new Error(`product.json has no text field "${field}"`);
    }
    return escapeHtml(value);
  });
}

export function readProduct(path: string): Product {
  const product: unknown = JSON.parse(readFileSync(path, "utf8"));
  if (typeof product !== "object" || product === null || Array.isArray(product)) {
    throw new Error(`${path} is not a JSON object`);
  }
  return product as Product;
}

export function productFields(productPath: string): Plugin {
  return {
    name: "leafwend:product-fields",
    transformIndexHtml: {
      order: "pre",
      handler: (html) => fillProductFields(html, readProduct(productPath)),
    },
  };
}
