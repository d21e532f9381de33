// Channel figures: read_range throughput into the page (descriptor path and
// the scheme endpoint) beside a plain read of the same bytes, the round trip
// of tiny commands, the executable's size and start-up to first paint.
// Prints figures; asserts nothing.
import { openSync, readSync, closeSync, statSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { PROGRAM, startApp, tempDir } from "../e2e/harness.mjs";
import { median } from "./figures.mjs";

const MiB = 1024 * 1024;
const fmt = (x) => x.toFixed(0).padStart(6);

const files = tempDir();
const path = join(files.path, "bench.pdf");
const fileSize = 96 * MiB;
const data = Buffer.alloc(fileSize);
for (let i = 0; i < fileSize; i += 4096) data[i] = i & 0xff;
writeFileSync(path, data);

const spawnedAt = Date.now();
// LEAFWEND_BENCH_BINARY: another build to compare, with its program/ and webext/ beside it.
const app = await startApp({ env: { LEAFWEND_SCHEME_ENDPOINT: "1" }, binary: process.env.LEAFWEND_BENCH_BINARY, ready: "hook" });
const s = app.session;
const paint = await app.probe("firstPaint");

// Each sample: `count` sequential reads of `size` bytes walking through the
// file, timed as one batch (performance.now() has 1 ms resolution here).
const measure = (transport, size, count) =>
  s.evaluate(
    `async (path, size, count, fileSize, transport) => {
      const read = transport === 'channel'
        ? (offset) => window.leafwendHost.invoke('read_range', { path, offset, length: size })
        : (offset) => fetch('leafwend-ipc://localhost/read_range', { method: 'POST',
            body: JSON.stringify({ path, offset, length: size }) }).then((r) => r.arrayBuffer());
      const samples = [];
      for (let rep = 0; rep < 7; rep++) {
        const start = performance.now();
        let offset = 0, total = 0;
        for (let i = 0; i < count; i++) {
          const buffer = await read(offset);
          if (buffer.byteLength !== size) throw new Error('short answer ' + buffer.byteLength);
          total += buffer.byteLength;
          offset = (offset + size) % (fileSize - size);
        }
        samples.push(total / 1048576 / ((performance.now() - start) / 1000));
      }
      return samples;
    }`,
    [path, size, count, fileSize, transport],
  );

function plainRead(size, count) {
  const samples = [];
  const buffer = Buffer.allocUnsafe(size);
  for (let rep = 0; rep < 7; rep++) {
    const fd = openSync(path, "r");
    const start = process.hrtime.bigint();
    let offset = 0;
    for (let i = 0; i < count; i++) {
      readSync(fd, buffer, 0, size, offset);
      offset = (offset + size) % (fileSize - size);
    }
    const seconds = Number(process.hrtime.bigint() - start) / 1e9;
    closeSync(fd);
    samples.push((size * count) / MiB / seconds);
  }
  return samples;
}

console.log("read_range throughput, MiB/s (median of 7 batches)");
console.log("  size      channel   scheme fetch   plain read");
for (const [label, size, count] of [["512 KiB", 512 * 1024, 64], ["8 MiB", 8 * MiB, 8], ["32 MiB", 32 * MiB, 3]]) {
  const channel = await measure("channel", size, count);
  const scheme = await measure("scheme", size, count);
  if (!channel.ok || !scheme.ok) throw new Error(JSON.stringify({ channel, scheme }));
  console.log(`  ${label.padEnd(8)} ${fmt(median(channel.value))}       ${fmt(median(scheme.value))}       ${fmt(median(plainRead(size, count)))}`);
}

const tiny = await s.evaluate(`async () => {
  const result = {};
  for (const [name, args] of [['take_pending_files', {}], ['file_info', { path: '/' }], ['app:version', {}]]) {
    const batches = [];
    for (let b = 0; b < 10; b++) {
      const start = performance.now();
      for (let i = 0; i < 200; i++) await window.leafwendHost.invoke(name, args).catch(() => {});
      batches.push(((performance.now() - start) * 1000) / 200);
    }
    batches.sort((a, b) => a - b);
    result[name] = batches[5];
  }
  return result;
}`);
console.log("tiny command round trip, µs (median of 10 batches of 200 calls):");
for (const [name, us] of Object.entries(tiny.value)) console.log(`  ${name.padEnd(20)} ${us.toFixed(0)}`);

console.log(`program: ${(statSync(PROGRAM).size / MiB).toFixed(1)} MiB`);
console.log(`start-up to first paint (${paint.value.kind}): ${(paint.value.at - spawnedAt).toFixed(0)} ms (includes the WebDriver launch)`);
await app.stop();
files.remove();
