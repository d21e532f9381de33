// The platform operations that open the native file dialog and switch to
// full screen, driven with real input.
import assert from "node:assert/strict";
import { mkdirSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { after, describe, test } from "node:test";
import { appForTests, pollUntil, tempDir } from "./harness.mjs";
import { typeIntoDialog, windowCount } from "./native-dialog.mjs";

describe("native dialogs and full screen", () => {
  const files = tempDir();
  const app = appForTests();
  after(() => files.remove());

  // Opens the dialog without waiting, waits for its window, then types.
  async function choose(args, keys) {
    const shown = windowCount();
    await app.session.execute(
      `window.__dialog = undefined;
      window.leafwendHost.invoke('dialog:open', arguments[0])
        .then((value) => ({ value }), (error) => ({ error: String(error) }))
        .then((answer) => { window.__dialog = answer; });
      return true;`,
      [args],
    );
    await typeIntoDialog(shown, keys);
    return app.session.waitFor("() => window.__dialog", 15000);
  }

  test("the files dialog answers the chosen paths, and null when cancelled", async () => {
    // ASCII only: xdotool types other characters through a keymap change that can drop them.
    const pdf = join(files.path, "book one.pdf");
    writeFileSync(pdf, "%PDF-1.4\n");
    const filters = [{ name: "PDF", extensions: ["pdf"] }];
    const typed = [["key", "ctrl+l"], ["type", "--delay", "15", pdf], ["key", "Return"]];
    assert.deepEqual(await choose({ multiple: true, filters }, typed), { value: [pdf] });
    assert.deepEqual(await choose({ multiple: true, filters }, [["key", "Escape"]]), { value: null });
  });

  test("the folder dialog answers one folder", async () => {
    const folder = join(files.path, "shelf");
    mkdirSync(folder);
    // Return enters the folder; the accept button (Alt+O) chooses it.
    const typed = [["key", "ctrl+l"], ["type", "--delay", "15", `${folder}/`], ["key", "Return"], ["key", "alt+o"]];
    const answer = await choose({ directory: true }, typed);
    assert.deepEqual(answer, { value: folder });
  });

  test("full screen goes on and off", async () => {
    for (const fullscreen of [true, false]) {
      assert.deepEqual(await app.invoke("window:set_fullscreen", { fullscreen }), { ok: true, value: null });
      const isFullscreen = async () => (await app.invoke("window:is_fullscreen")).value;
      const state = await pollUntil(isFullscreen, (shown) => shown === fullscreen, 5000, 100);
      assert.equal(state, fullscreen);
    }
  });
});
