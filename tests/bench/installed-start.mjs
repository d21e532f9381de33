// Start-up to first paint of the installed executable beside the build
// tree's, started alternately the same way (WebDriver, no book), so the
// ratio shows what installing costs. Prints figures; asserts nothing.
// Usage: node tests/bench/installed-start.mjs INSTALLED_EXECUTABLE
import { BINARY, startApp } from "../e2e/harness.mjs";
import { median } from "./figures.mjs";

const RUNS = 7;
const installed = process.argv[2];
if (!installed) throw new Error("usage: installed-start.mjs INSTALLED_EXECUTABLE");

// Wall-clock milliseconds from the launch request to the page's first paint.
async function startUpMs(binary) {
  const requested = Date.now();
  const app = await startApp({ binary });
  try {
    const paint = await app.probe("firstPaint");
    return paint.value.at - requested;
  } finally {
    await app.stop();
  }
}

const times = { installed: [], build: [] };
for (let run = 0; run < RUNS; run++) {
  times.installed.push(await startUpMs(installed));
  times.build.push(await startUpMs(BINARY));
}
const row = (label, xs) =>
  console.log(`  ${label.padEnd(10)} median ${median(xs).toFixed(0).padStart(5)}   min ${Math.min(...xs).toFixed(0).padStart(5)}   max ${Math.max(...xs).toFixed(0).padStart(5)}`);
console.log(`start-up to first paint, ms (${RUNS} alternating starts each, including the WebDriver launch)`);
row("installed", times.installed);
row("build tree", times.build);
console.log(`  installed / build tree: ${(median(times.installed) / median(times.build)).toFixed(2)}`);
