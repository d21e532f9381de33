// @vitest-environment happy-dom
import { beforeEach, describe, expect, it } from "vitest";
import pageHtml from "../../index.html?raw";
import { PasswordDialog } from "./password-dialog";

const el = <T extends Element = HTMLElement>(selector: string) => document.querySelector<T>(selector)!;
const input = () => el<HTMLInputElement>("[data-password-input]");
const dialog = () => el<HTMLDialogElement>("[data-password]");

function submit(text: string): void {
  input().value = text;
  el<HTMLButtonElement>("[data-password-open]").click();
}

describe("PasswordDialog", () => {
  let passwords: PasswordDialog;
  beforeEach(() => {
    document.body.innerHTML = new DOMParser().parseFromString(pageHtml, "text/html").body.innerHTML;
    passwords = new PasswordDialog(document);
  });

  it("shows the book's title, gives what was typed, and empties the field behind it", async () => {
    const answer = passwords.ask("비밀 문서", "needed");
    expect([dialog().open, el("[data-password-title]").textContent, el("[data-password-error]").hidden]).toEqual([
      true,
      "비밀 문서",
      true,
    ]);
    expect(document.activeElement).toBe(input());
    submit("열려라 참깨");
    expect(await answer).toBe("열려라 참깨");
    expect([dialog().open, input().value]).toEqual([false, ""]);
  });

  it("says the last password was wrong when asked again", async () => {
    const answer = passwords.ask("책", "wrong");
    expect(el("[data-password-error]").hidden).toBe(false);
    expect(el("[data-password-error]").textContent).toBe("암호가 맞지 않아요");
    submit("");
    expect(await answer).toBe("");
  });

  it.each([
    ["the cancel button", () => el<HTMLButtonElement>("[data-password-cancel]").click()],
    ["Escape", () => dialog().dispatchEvent(new Event("cancel", { cancelable: true }))],
    ["the reader closing the book", (p: PasswordDialog) => p.dismiss()],
  ])("cancels with %s", async (_, cancel) => {
    const answer = passwords.ask("책", "needed");
    input().value = "half typed";
    cancel(passwords);
    expect(await answer).toBeNull();
    expect([dialog().open, input().value]).toEqual([false, ""]);
  });

  it("keeps keys typed into it from the reader's own key handling", () => {
    void passwords.ask("책", "needed");
    const reached: string[] = [];
    document.addEventListener("keydown", (event) => reached.push(event.key));
    for (const key of ["a", "d", " ", "Backspace", "ArrowRight"]) {
      input().dispatchEvent(new KeyboardEvent("keydown", { key, bubbles: true }));
    }
    expect(reached).toEqual([]);
  });
});
