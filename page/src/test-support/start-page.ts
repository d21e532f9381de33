// The page started anew, for tests of the start-up's wiring (against fake-host.ts).
import { vi } from "vitest";
import pageHtml from "../../index.html?raw";

export { pageHtml };

/** A fresh copy of the page's modules each time; their listeners on the window stay for the rest of the file. */
let lastStarted: (() => { store: { flush(): Promise<void> } } | null) | undefined;

export async function start(html = pageHtml) {
  document.body.innerHTML = new DOMParser().parseFromString(html, "text/html").body.innerHTML;
  vi.resetModules();
  const { startPage, startedPage } = await import("../app/start");
  lastStarted = startedPage;
  await startPage();
  return startedPage;
}

/** Writes out the last page's pending save, so its timer cannot reach the next test's host. */
export async function settleLastPage(): Promise<void> {
  await lastStarted?.()?.store.flush();
  lastStarted = undefined;
}
