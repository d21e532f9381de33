// @vitest-environment happy-dom
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import productJson from "../../../product.json?raw";
import { fillProductFields, type Product } from "../../../tools/page-build/product-fields";
import pageHtml from "../../index.html?raw";
import { deferred } from "../test-support/deferred";
import { fakeHost } from "../test-support/fake-host";
import { tick } from "../test-support/tick";
import { NOTICES_URL, setupAbout } from "./about";

const product = JSON.parse(productJson) as Product;

function loadPage(): void {
  const html = fillProductFields(pageHtml, product);
  document.body.innerHTML = new DOMParser().parseFromString(html, "text/html").body.innerHTML;
}

const el = <T extends Element = HTMLElement>(selector: string) => document.querySelector<T>(selector)!;
const dialog = () => el<HTMLDialogElement>("[data-about]");
const version = () => el("[data-version]").textContent;
const notices = () => el("[data-licenses]");
const linkButton = (label: string) =>
  [...dialog().querySelectorAll<HTMLButtonElement>("[data-link]")].find((button) => button.textContent === label)!;
const closeButton = () => el<HTMLButtonElement>(".about-foot button[type='submit']");

describe("setupAbout", () => {
  let fetchMock: ReturnType<typeof vi.fn>;

  beforeEach(() => {
    loadPage();
    fetchMock = vi.fn(() => Promise.resolve(new Response("notices text", { status: 200 })));
    vi.stubGlobal("fetch", fetchMock);
  });

  afterEach(() => {
    vi.unstubAllGlobals();
    delete window.leafwendHost;
  });

  describe("opening", () => {
    it("opens the dialog at once and fills the version when the answer comes", async () => {
      const answer = deferred<unknown>();
      const { calls } = fakeHost(() => answer.promise);
      setupAbout();

      el<HTMLButtonElement>("[data-about-open]").click();
      expect(dialog().open).toBe(true);
      expect(calls).toEqual([{ name: "app:version", args: {}, options: undefined }]);
      expect(version()).toBe("");

      answer.resolve("1.0.0");
      await tick();
      expect(version()).toBe("버전 1.0.0");
    });

    it("asks for the version at every opening and keeps the last line when asking fails", async () => {
      const answers = [() => Promise.resolve("1.0.0"), () => Promise.reject(new Error("호스트 연결이 없습니다"))];
      const host = fakeHost(() => answers.shift()!());
      setupAbout();

      el<HTMLButtonElement>("[data-about-open]").click();
      await tick();
      closeButton().click();
      expect(dialog().open).toBe(false);

      el<HTMLButtonElement>("[data-about-open]").click();
      await tick();
      expect(host.names()).toEqual(["app:version", "app:version"]);
      expect(version()).toBe("버전 1.0.0");
    });

    it("leaves the line empty when the first query fails", async () => {
      fakeHost(() => Promise.reject(new Error("unknown command")));
      setupAbout();
      el<HTMLButtonElement>("[data-about-open]").click();
      await tick();
      expect(dialog().open).toBe(true);
      expect(version()).toBe("");
    });

    it("still opens without a host bridge", async () => {
      setupAbout();
      el<HTMLButtonElement>("[data-about-open]").click();
      await tick();
      expect(dialog().open).toBe(true);
      expect(version()).toBe("");
    });
  });

  describe("links", () => {
    it.each([
      ["Leafwend 홈페이지", product.homePage],
      ["고객지원", product.supportPage],
    ])("opens %s at the product's address", async (label, url) => {
      const { calls } = fakeHost(() => Promise.resolve(null));
      setupAbout();
      linkButton(label).click();
      await tick();
      expect(calls).toEqual([{ name: "opener:open_url", args: { url }, options: undefined }]);
    });

    it("does nothing for an empty address", async () => {
      const { calls } = fakeHost(() => Promise.resolve(null));
      setupAbout();
      linkButton("고객지원").setAttribute("data-link", "");
      linkButton("고객지원").click();
      await tick();
      expect(calls).toEqual([]);
    });

    it("swallows a refused address", async () => {
      const unhandled: unknown[] = [];
      const onUnhandled = (reason: unknown) => unhandled.push(reason);
      process.on("unhandledRejection", onUnhandled);
      try {
        fakeHost(() => Promise.reject(new Error("허용되지 않은 주소")));
        setupAbout();
        linkButton("Leafwend 홈페이지").click();
        await tick();
        await tick();
        expect(unhandled).toEqual([]);
      } finally {
        process.off("unhandledRejection", onUnhandled);
      }
    });
  });

  describe("notices", () => {
    const toggle = () => el<HTMLButtonElement>("[data-licenses-open]").click();

    it.each([
      ["the body of a good answer", () => new Response("Apache License <b>2.0</b>"), "Apache License <b>2.0</b>"],
      ["the body whatever the status", () => new Response("not here", { status: 404 }), "not here"],
    ])("shows %s as plain text", async (_case, response, shown) => {
      fetchMock.mockImplementation(() => Promise.resolve(response()));
      setupAbout();
      toggle();
      expect(notices().hidden).toBe(true);
      await tick();
      expect(fetchMock).toHaveBeenCalledWith(NOTICES_URL);
      expect(NOTICES_URL).toBe("/THIRD-PARTY-NOTICES.txt");
      expect(notices().hidden).toBe(false);
      expect(notices().textContent).toBe(shown);
      expect(notices().children).toHaveLength(0);
    });

    it.each([
      ["a failed fetch", () => Promise.reject(new TypeError("Load failed")), "Load failed"],
      ["a failed body read", () => Promise.resolve({ text: () => Promise.reject("stream error") }), "stream error"],
    ])("reports %s in the area", async (_case, failure, reason) => {
      fetchMock.mockImplementation(failure);
      setupAbout();
      toggle();
      await tick();
      expect(notices().hidden).toBe(false);
      expect(notices().textContent).toBe(`고지 파일을 읽지 못했어요: ${reason}`);
    });

    it("hides without fetching, and fetches afresh at the next opening", async () => {
      setupAbout();
      toggle();
      await tick();
      toggle();
      expect(notices().hidden).toBe(true);
      expect(fetchMock).toHaveBeenCalledTimes(1);

      fetchMock.mockImplementation(() => Promise.resolve(new Response("newer text")));
      toggle();
      await tick();
      expect(fetchMock).toHaveBeenCalledTimes(2);
      expect(notices().textContent).toBe("newer text");
    });

    it("stay open across closing and reopening the dialog", async () => {
      fakeHost(() => Promise.resolve("1.0.0"));
      setupAbout();
      el<HTMLButtonElement>("[data-about-open]").click();
      toggle();
      await tick();
      closeButton().click();
      el<HTMLButtonElement>("[data-about-open]").click();
      await tick();
      expect(dialog().open).toBe(true);
      expect(notices().hidden).toBe(false);

      toggle();
      expect(notices().hidden).toBe(true);
      expect(fetchMock).toHaveBeenCalledTimes(1);
    });
  });

  it.each(["[data-about]", "[data-licenses]", "[data-version]", "[data-about-open]", "[data-licenses-open]"])(
    "refuses to start without %s",
    (selector) => {
      document.querySelector(selector)!.remove();
      expect(() => setupAbout()).toThrow(`화면 요소가 없습니다: ${selector}`);
    },
  );
});
