// Until the start-up wiring lands: the library's empty state with a working
// toast and About dialog, so the window shows its finished look.
import "./styles/index.css";
import { setupAbout } from "./library/about";
import { Toast } from "./library/toast";
import { requireElement } from "./shared/dom";

try {
  new Toast();
  setupAbout();
  requireElement(document, "[data-empty]", HTMLElement).hidden = false;
} catch (error) {
  console.error("Leafwend을 시작하지 못했습니다", error);
}

// End-to-end tests reach the page's modules through this; never in normal use.
if (navigator.webdriver) void import("./automation");
