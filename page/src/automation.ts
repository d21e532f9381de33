// Loaded only when the page is driven by WebDriver (end-to-end tests and
// benchmarks): gives the tests the page's own modules to call in the real
// window. Never loaded in normal use.
import * as commands from "./shared/commands";
import * as pdf from "./reader/pdf";
import { PageBitmapCache } from "./reader/bitmap-cache";
import { LibraryStore } from "./library/store";

declare global {
  interface Window {
    leafwendTest?: unknown;
  }
}

window.leafwendTest = { commands, pdf, PageBitmapCache, LibraryStore };
