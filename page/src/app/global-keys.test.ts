// @vitest-environment happy-dom
import { describe, expect, it, vi } from "vitest";
import { globalKeyAction, installGlobalKeys } from "./global-keys";

const key = (code: string, mods: { ctrl?: boolean; meta?: boolean; shift?: boolean } = {}, name = code) => ({
  key: name,
  code,
  ctrlKey: mods.ctrl ?? false,
  metaKey: mods.meta ?? false,
  shiftKey: mods.shift ?? false,
});

describe("page-wide keys", () => {
  it.each([
    [key("KeyO", { ctrl: true }), "open-files"],
    [key("KeyO", { meta: true }), "open-files"],
    [key("KeyO", { ctrl: true, meta: true }), "open-files"],
    [key("KeyR", { ctrl: true, shift: true }), "cancel"],
    [key("KeyP", { meta: true }), "cancel"],
    [key("KeyF", { ctrl: true }), "cancel"],
    [key("KeyG", { ctrl: true }), "cancel"],
    [key("KeyU", { ctrl: true }), "cancel"],
    [key("KeyJ", { meta: true }), "cancel"],
    [key("F5", {}), "cancel"],
    [key("F5", { ctrl: true, meta: true }), "cancel"],
    [key("F3", {}), "cancel"],
    [key("F7", { shift: true }), "cancel"],
    [key("KeyR", { ctrl: true, meta: true }), null],
    [key("KeyR", {}), null],
    [key("KeyO", {}), null],
    [key("KeyS", { ctrl: true }), null],
    [key("F11", {}), null],
  ])("%o → %s", (event, action) => {
    expect(globalKeyAction(event)).toBe(action);
  });

  it("cancels the engine's action and the context menu, and runs the open action", () => {
    const openFiles = vi.fn();
    installGlobalKeys(openFiles);
    const press = (init: KeyboardEventInit) => {
      const event = new KeyboardEvent("keydown", { ...init, cancelable: true, bubbles: true });
      window.dispatchEvent(event);
      return event.defaultPrevented;
    };
    expect(press({ code: "KeyO", key: "o", ctrlKey: true })).toBe(true);
    expect(openFiles).toHaveBeenCalledTimes(1);
    expect(press({ code: "KeyR", key: "R", ctrlKey: true, shiftKey: true })).toBe(true);
    expect(press({ code: "KeyR", key: "r", ctrlKey: true, metaKey: true })).toBe(false);
    const menu = new MouseEvent("contextmenu", { cancelable: true, bubbles: true });
    document.body.dispatchEvent(menu);
    expect(menu.defaultPrevented).toBe(true);
  });
});
