// The page started against a fake host, for tests of the start-up's wiring.
import { vi } from "vitest";
import pageHtml from "../../index.html?raw";
import type { HostEvent, LeafwendHost } from "../shared/host";

type Handler = (event: HostEvent) => void;

export { pageHtml };

export function fakeHost(answers: Record<string, (args: unknown) => unknown>, listenFails = "") {
  const calls: string[] = [];
  const handlers = new Map<string, Handler>();
  const host: LeafwendHost = {
    invoke: async (name, args) => {
      calls.push(name);
      const answer = answers[name];
      return answer ? answer(args) : null;
    },
    listen: async (event, handler) => {
      if (event === listenFails) throw "권한이 없습니다";
      handlers.set(event, handler as Handler);
      return () => {};
    },
  };
  window.leafwendHost = host;
  return { calls, handlers };
}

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
