// @vitest-environment happy-dom
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import pageHtml from "../../index.html?raw";
import { TOAST_DURATION_MS, Toast } from "./toast";

function loadPage(): void {
  document.body.innerHTML = new DOMParser().parseFromString(pageHtml, "text/html").body.innerHTML;
}

const bar = () => document.querySelector<HTMLElement>("[data-toast]")!;
const text = () => document.querySelector<HTMLElement>("[data-toast-text]")!.textContent;
const actionButton = () => document.querySelector<HTMLButtonElement>("[data-toast-action]")!;

describe("Toast", () => {
  beforeEach(() => {
    vi.useFakeTimers();
    loadPage();
  });

  afterEach(() => {
    vi.useRealTimers();
  });

  it("shows a message for exactly five seconds", () => {
    const toast = new Toast();
    expect(bar().hidden).toBe(true);

    toast.show("PDF를 찾지 못했어요");
    expect(bar().hidden).toBe(false);
    expect(text()).toBe("PDF를 찾지 못했어요");
    expect(actionButton().hidden).toBe(true);

    vi.advanceTimersByTime(TOAST_DURATION_MS - 1);
    expect(bar().hidden).toBe(false);
    vi.advanceTimersByTime(1);
    expect(bar().hidden).toBe(true);
    expect(TOAST_DURATION_MS).toBe(5000);
  });

  it("gives a second message its own full five seconds", () => {
    const toast = new Toast();
    toast.show("3권을 서재에 넣었어요");
    vi.advanceTimersByTime(3000);
    toast.show("이미 서재에 있는 책이에요");
    expect(text()).toBe("이미 서재에 있는 책이에요");

    vi.advanceTimersByTime(4999);
    expect(bar().hidden).toBe(false);
    vi.advanceTimersByTime(1);
    expect(bar().hidden).toBe(true);
  });

  it("shows the action's label and runs it once on click, hiding at once", () => {
    const toast = new Toast();
    const restore = vi.fn();
    toast.show("서재에서 뺐어요 — 책", { label: "되돌리기", onClick: restore });
    expect(actionButton().hidden).toBe(false);
    expect(actionButton().textContent).toBe("되돌리기");

    actionButton().click();
    expect(restore).toHaveBeenCalledTimes(1);
    expect(bar().hidden).toBe(true);

    // A second click on the stale button must not undo twice.
    actionButton().click();
    expect(restore).toHaveBeenCalledTimes(1);
  });

  it("lets the older timer of a clicked message leave the next message alone", () => {
    const toast = new Toast();
    toast.show("서재에서 뺐어요 — 책", { label: "되돌리기", onClick: () => {} });
    vi.advanceTimersByTime(1000);
    actionButton().click();
    vi.advanceTimersByTime(1000);
    toast.show("1권을 서재에 넣었어요");

    vi.advanceTimersByTime(3000); // the first message's timer would have fired here
    expect(bar().hidden).toBe(false);
    expect(text()).toBe("1권을 서재에 넣었어요");
    vi.advanceTimersByTime(2000);
    expect(bar().hidden).toBe(true);
  });

  it.each([
    ["a message without an action", undefined, 0],
    ["a message with another action", { label: "다시", onClick: vi.fn() }, 1],
  ])("drops the previous action when replaced by %s", (_case, next, nextCalls) => {
    const toast = new Toast();
    const first = vi.fn();
    toast.show("서재에서 뺐어요 — 첫 책", { label: "되돌리기", onClick: first });
    toast.show("두 번째 메시지", next);

    expect(actionButton().hidden).toBe(next === undefined);
    expect(actionButton().textContent).toBe(next?.label ?? "");
    actionButton().click();
    expect(first).not.toHaveBeenCalled();
    if (next) expect(next.onClick).toHaveBeenCalledTimes(nextCalls);
  });

  it("hides and forgets the action on hide()", () => {
    const toast = new Toast();
    const restore = vi.fn();
    toast.show("서재에서 뺐어요 — 책", { label: "되돌리기", onClick: restore });
    toast.hide();
    expect(bar().hidden).toBe(true);
    actionButton().click();
    expect(restore).not.toHaveBeenCalled();
  });

  it("still hides when the action fails", () => {
    const toast = new Toast();
    toast.show("서재에서 뺐어요 — 책", {
      label: "되돌리기",
      onClick: () => {
        throw new Error("복원 실패");
      },
    });
    // happy-dom passes a listener's error on to the caller of click().
    expect(() => actionButton().click()).toThrow("복원 실패");
    expect(bar().hidden).toBe(true);
  });

  it.each(["[data-toast]", "[data-toast-text]", "[data-toast-action]"])(
    "refuses to start without %s",
    (selector) => {
      document.querySelector(selector)!.remove();
      expect(() => new Toast()).toThrow(`화면 요소가 없습니다: ${selector}`);
    },
  );
});
