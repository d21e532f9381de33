// The platform operations that open the native file dialog and switch to
// full screen, driven with real input.
import assert from "node:assert/strict";
import { mkdirSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { after, before, describe, test } from "node:test";
import { startApp, tempDir } from "./harness.mjs";
import { typeIntoDialog, windowCount } from "./native-dialog.mjs";
import { sleep } from "./webdriver.mjs";


describe("native dialogs and full screen", () => {
  let app;
  let files;
  before(async () => {
    files = tempDir();
    app = await startApp();
  });
  after(async () => {
    await app?.stop();
    files?.remove();
  });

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
      const deadline = Date.now() + 5000;
      let state;
      do {
        await sleep(100);
        state = (await app.invoke("window:is_fullscreen")).value;
      } while (state !== fullscreen && Date.now() < deadline);
      assert.equal(state, fullscreen);
    }
  });
});
