// Damage aimed at what a page needs, through the real program: seeded
// overwrites inside object streams, font programs and content streams of a
// generated Korean text PDF (CID fonts) and of corpus books rewritten with
// object streams. For each file: does it open, and does every page render
// (through the program's own PDF module, 10 s bound a page)? With the build's
// reader it also visits every spread, which must show its pages drawn or
// marked failed within 10 s. Prints counts and the slowest; asserts nothing.
//   node tests/bench/damaged-streams.mjs [--per-kind N] [--binary path] [--pages-only]
import { parseArgs } from "node:util";
import { BINARY, startApp, tempDir } from "../e2e/harness.mjs";
import { backToLibrary, openBook, visitEverySpread } from "../e2e/open-outcome.mjs";
import { makeKoreanTextPdf, STREAM_KINDS, withObjectStreams, writeStreamMutations } from "../e2e/pdf-stream-mutations.mjs";

const BOUND = 10000;
const { values: options } = parseArgs({
  options: { "per-kind": { type: "string", default: "4" }, binary: { type: "string" }, "pages-only": { type: "boolean", default: false } },
});

const files = tempDir("leafwend-damaged-streams-");
const sources = [
  makeKoreanTextPdf(files.path, "korean.pdf", 30),
  withObjectStreams(files.path, "TAMReview.pdf"),
  withObjectStreams(files.path, "freeculture.pdf"),
];
const damaged = writeStreamMutations(files.path, sources, { perKind: Number(options["per-kind"]) });

const app = await startApp({ binary: options.binary ?? BINARY, scriptTimeout: 600000, ready: "page" });

// Every page through the program's PDF module, as the reader renders it; works on older builds too,
// which have no probes (the reader's visit needs them: --pages-only for such a build).
const EVERY_PAGE = `async (path, bound) => {
  const { pdf } = window.leafwendTest;
  let doc;
  try { doc = await pdf.openDocument(path); } catch (e) { return { open: 'failed' }; }
  const out = { open: 'opened', pages: doc.pageCount, drawn: 0, failed: 0, hung: 0, slowest: 0 };
  for (let i = 0; i < doc.pageCount; i++) {
    const t = performance.now();
    let timer;
    const end = await Promise.race([
      pdf.renderBitmap(doc, i, 800).then((b) => { b.close?.(); return 'drawn'; }, () => 'failed'),
      new Promise((res) => { timer = setTimeout(() => res('hung'), bound); }),
    ]);
    clearTimeout(timer);
    out.slowest = Math.max(out.slowest, performance.now() - t);
    out[end] += 1;
  }
  pdf.closeDocument(doc).catch(() => {});
  return out;
}`;

const results = [];
for (const file of damaged) {
  const pages = (await app.session.evaluate(EVERY_PAGE, [file.path, BOUND])).value;
  let reader = null;
  if (!options["pages-only"]) {
    const opened = await openBook(app, file.path, { bound: 20000 });
    reader = { outcome: opened.outcome };
    if (opened.outcome === "opened") reader.visit = await visitEverySpread(app, BOUND);
    await backToLibrary(app, 20000);
  }
  results.push({ ...file, pages, reader });
  process.stdout.write(pages.open === "failed" ? "f" : pages.hung > 0 ? "H" : pages.failed > 0 ? "p" : "o");
}
process.stdout.write("\n");
await app.stop();
files.remove();

const ms = (x) => `${Math.round(x)} ms`;
console.log(`files: ${results.length} (${sources.length} sources x ${STREAM_KINDS.length} kinds x ${options["per-kind"]}, a kind a source lacks skipped)`);
for (const kind of STREAM_KINDS) {
  const of = results.filter((r) => r.kind === kind);
  if (of.length === 0) continue;
  const opened = of.filter((r) => r.pages.open === "opened");
  const sum = (key) => opened.reduce((total, r) => total + r.pages[key], 0);
  console.log(
    `${kind}: ${of.length} files; failed to open ${of.length - opened.length}; opened ${opened.length} ` +
      `(pages drawn ${sum("drawn")}, failed per page ${sum("failed")}, hung ${sum("hung")}); slowest page ${ms(Math.max(0, ...opened.map((r) => r.pages.slowest)))}`,
  );
  if (!options["pages-only"]) {
    const visited = of.filter((r) => r.reader?.visit);
    const stuck = visited.filter((r) => r.reader.visit.stuck !== undefined);
    const slowest = Math.max(0, ...visited.filter((r) => r.reader.visit.slowest).map((r) => r.reader.visit.slowest.ms));
    console.log(
      `  reader: opened ${visited.length}, failed with the reader's message ${of.filter((r) => r.reader?.outcome === "failed").length}, ` +
        `other ${of.filter((r) => r.reader && !["opened", "failed"].includes(r.reader.outcome)).length}; ` +
        `spreads not settled within 10 s ${stuck.length}; pages marked failed on screen ${visited.reduce((t, r) => t + (r.reader.visit.failedPages ?? 0), 0)}; slowest spread ${ms(slowest)}`,
    );
  }
}
const hung = results.filter((r) => r.pages.hung > 0 || r.reader?.visit?.stuck !== undefined);
if (hung.length) for (const r of hung) console.log(`  hung: ${r.name} ${JSON.stringify(r.pages)} ${JSON.stringify(r.reader)}`);
