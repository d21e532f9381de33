// @vitest-environment happy-dom
import { describe, expect, it } from "vitest";
import type { LibrarySettings } from "../../shared/library-document";
import type { ReaderStore } from "../reader-store";
import { NightToggle, type DarkPreference } from "./night-toggle";

function setUp(settings: LibrarySettings = {}, systemIsDark = false) {
  const root = document.createElement("div");
  root.innerHTML = '<div data-book-area></div><button data-night-toggle role="menuitemcheckbox"></button>';
  const updates: LibrarySettings[] = [];
  const store = {
    settings,
    updateSettings(patch: LibrarySettings) {
      updates.push(patch);
      Object.assign(settings, patch);
    },
  } as unknown as ReaderStore;
  const listeners: (() => void)[] = [];
  const dark = { matches: systemIsDark, addEventListener: (_: string, listener: () => void) => listeners.push(listener) };
  const redraws: (boolean | undefined)[] = [];
  let toggle: NightToggle | undefined;
  toggle = new NightToggle(root, store, () => redraws.push(toggle?.isOn), dark as DarkPreference);
  const area = root.querySelector<HTMLElement>("[data-book-area]")!;
  const item = root.querySelector<HTMLButtonElement>("[data-night-toggle]")!;
  const shown = () => [area.classList.contains("is-night"), item.getAttribute("aria-checked"), item.disabled];
  const systemTurns = (isDark: boolean) => {
    dark.matches = isDark;
    for (const listener of listeners) listener();
  };
  return { area, item, updates, shown, systemTurns, redraws };
}

describe("NightToggle", () => {
  it("turns night pages on and off for every book, remembered in the settings", () => {
    const { item, updates, shown, redraws } = setUp();
    expect(item.textContent).toBe("밤 모드");
    expect(shown()).toEqual([false, "false", false]);
    item.click();
    expect(shown()).toEqual([true, "true", false]);
    item.click();
    expect(shown()).toEqual([false, "false", false]);
    expect(updates).toEqual([{ nightPages: true }, { nightPages: false }]);
    // The pages in view are drawn again at each change, and only then.
    expect(redraws).toEqual([true, false]);
  });

  it("starts as the settings say", () => {
    expect(setUp({ nightPages: true }).shown()).toEqual([true, "true", false]);
  });

  it("follows a dark system at once, shown on and not to be turned off meanwhile", () => {
    const { item, updates, shown, systemTurns, redraws } = setUp({}, true);
    expect(shown()).toEqual([true, "true", true]);
    item.click();
    expect(updates).toEqual([]);
    systemTurns(false);
    expect(shown()).toEqual([false, "false", false]);
    systemTurns(true);
    systemTurns(true);
    expect(shown()).toEqual([true, "true", true]);
    expect(redraws).toEqual([undefined, false, true]);
  });
});
