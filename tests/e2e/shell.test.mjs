// The page shell in the real window: About dialog, notices, the style rules
// that depend on the engine (hidden, the 960 px condition, dark scheme).
import assert from "node:assert/strict";
import { describe, test } from "node:test";
import { appForTests } from "./harness.mjs";
import { sleep } from "./webdriver.mjs";
import { mainWindowId, xdotool } from "./x11.mjs";

const style = (selector, property) =>
  `() => getComputedStyle(document.querySelector(${JSON.stringify(selector)})).${property}`;

describe("page shell", () => {
  // Its buttons are wired once the page has started; the library shows only then.
  const app = appForTests({ ready: "page" });

  test("the About dialog shows the version and loads the notices", async () => {
    const s = app.session;
    await s.evaluate("() => document.querySelector('[data-about-open]').click()");
    const version = await s.waitFor("() => document.querySelector('[data-version]').textContent");
    assert.equal(version, "버전 1.0.0");
    assert.equal((await s.evaluate("() => document.querySelector('[data-about]').open")).value, true);
    await s.evaluate("() => document.querySelector('[data-licenses-open]').click()");
    const notices = await s.waitFor("() => document.querySelector('[data-licenses]').textContent");
    assert.match(notices, /PDF\.js/);
    assert.match(notices, /Pretendard/);
    assert.match(notices, /SIL OPEN FONT LICENSE/i);
    await s.evaluate("() => document.querySelector('[data-about]').close()");
  });

  test("the product links pass the opener's rule and others do not", async () => {
    const links = await app.session.evaluate(
      "() => Array.from(document.querySelectorAll('[data-link]'), (b) => b.dataset.link)",
    );
    assert.equal(links.value.length, 2);
    for (const url of links.value) {
      // No browser may be installed here: a launch failure is fine, a refusal is not.
      const answer = await app.invoke("opener:open_url", { url });
      assert.ok(answer.ok || !/not allowed/.test(answer.error), `${url}: ${answer.error}`);
    }
    const outside = await app.invoke("opener:open_url", { url: `${links.value[0]}.evil.example/` });
    assert.equal(outside.ok, false);
    assert.match(outside.error, /not allowed/);
  });

  test("the hidden attribute wins over any display rule", async () => {
    const s = app.session;
    assert.equal((await s.evaluate(style("[data-toast]", "display"))).value, "none");
    await s.evaluate("() => { document.querySelector('[data-toast]').hidden = false; }");
    assert.equal((await s.evaluate(style("[data-toast]", "display"))).value, "flex");
    await s.evaluate("() => { document.querySelector('[data-toast]').hidden = true; }");
    assert.equal((await s.evaluate(style("[data-toast]", "display"))).value, "none");
  });

  test("the reader hint goes at 960 px and comes back at 961 px", async () => {
    const s = app.session;
    await s.evaluate(`() => {
      document.querySelector('[data-view=library]').hidden = true;
      document.querySelector('[data-view=reader]').hidden = false;
    }`);
    if ((await app.invoke("window:is_maximized")).value) await app.invoke("window:toggle_maximize");
    const widths = [];
    for (const width of [960, 961]) {
      xdotool("windowsize", mainWindowId(), width, 700);
      await s.waitFor(`() => window.innerWidth === ${width}`);
      await sleep(100);
      widths.push([width, (await s.evaluate(style("[data-reader-hint]", "display"))).value]);
    }
    assert.deepEqual(widths, [
      [960, "none"],
      [961, "block"],
    ]);
  });
});

describe("dark colour scheme", () => {
  const app = appForTests({ env: { GTK_THEME: "Adwaita:dark" } });

  test("darkens the reader only", async () => {
    const s = app.session;
    assert.equal((await s.evaluate("() => matchMedia('(prefers-color-scheme: dark)').matches")).value, true);
    assert.equal((await s.evaluate(style("body", "backgroundColor"))).value, "rgb(255, 240, 227)");
    assert.equal((await s.evaluate(style("[data-view=reader]", "backgroundColor"))).value, "rgb(23, 21, 19)");
    assert.equal((await s.evaluate(style("[data-about]", "backgroundColor"))).value, "rgb(250, 250, 247)");
  });
});
