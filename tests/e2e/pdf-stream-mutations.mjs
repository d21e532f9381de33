// Damage aimed at the objects a page needs: 64 bytes overwritten inside a
// compressed object stream, an embedded font program or a page's content
// stream, each chosen and filled by a seeded generator. Sources are real text
// PDFs with embedded fonts: a generated Korean document with CID fonts whose
// dictionaries sit in object streams, and corpus books rewritten with object
// streams. Everything is written into the caller's folder, never the corpus.
import { execFileSync } from "node:child_process";
import { copyFileSync, readFileSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { CORPUS } from "./harness.mjs";
import { seededRandom } from "./pdf-mutations.mjs";

export const STREAM_KINDS = ["objstm", "font", "content"];

/**
 * A text PDF of `pages` Korean and English pages set in an embedded NanumGothic
 * (a CID font), its dictionaries in compressed object streams.
 */
export function makeKoreanTextPdf(folder, name = "korean.pdf", pages = 30) {
  const parts = [];
  for (let i = 1; i <= pages; i++) {
    const text = join(folder, `page-${i}.txt`);
    writeFileSync(
      text,
      `제 ${i} 장 한국어 문서\n가나다라마바사 아자차카타파하. 대한민국의 수도는 서울이에요.\n` +
        `English words mixed in: Leafwend reader page ${i}.\n동해물과 백두산이 마르고 닳도록 하느님이 보우하사 우리나라 만세.\n`,
    );
    const part = join(folder, `page-${String(i).padStart(3, "0")}.pdf`);
    execFileSync("pango-view", ["--font=NanumGothic 14", "--width=520", "-q", "-o", part, text]);
    parts.push(part);
  }
  const out = join(folder, name);
  execFileSync("qpdf", ["--empty", "--pages", ...parts, "--", "--object-streams=generate", out]);
  return out;
}

/** A corpus book rewritten by qpdf with its objects in object streams. */
export function withObjectStreams(folder, corpusName) {
  const out = join(folder, corpusName.replace(/\.pdf$/i, ".objstm.pdf"));
  execFileSync("qpdf", ["--object-streams=generate", join(CORPUS, corpusName), out]);
  return out;
}

/** Every stream of the file with its kind and where its data lies. */
export function streamsOf(bytes) {
  const text = Buffer.from(bytes).toString("latin1");
  const streams = [];
  const header = /(\d+) 0 obj\s*<<([\s\S]*?)>>\s*stream\r?\n/g;
  const pageContents = new Set();
  for (const match of text.matchAll(/\/Contents\s+(\d+) 0 R/g)) pageContents.add(match[1]);
  for (const match of text.matchAll(/\/Contents\s*\[([^\]]*)\]/g)) {
    for (const ref of match[1].matchAll(/(\d+) 0 R/g)) pageContents.add(ref[1]);
  }
  const fontFiles = new Set();
  for (const match of text.matchAll(/\/FontFile[23]?\s+(\d+) 0 R/g)) fontFiles.add(match[1]);
  for (const match of text.matchAll(header)) {
    const start = match.index + match[0].length;
    const end = text.indexOf("endstream", start);
    if (end < 0) continue;
    const dict = match[2];
    let kind = "other";
    if (/\/Type\s*\/ObjStm/.test(dict)) kind = "objstm";
    else if (fontFiles.has(match[1]) || /\/Length[123]\s/.test(dict) || /\/Subtype\s*\/(Type1C|CIDFontType0C|OpenType)/.test(dict)) kind = "font";
    // Page dictionaries inside object streams hide their /Contents: a stream
    // whose dictionary holds only its length and filter is a content stream.
    else if (pageContents.has(match[1]) || /^(\s*\/(Length|Filter)\s+(\/\w+|\d+|\[[^\]]*\]))+\s*$/.test(dict)) kind = "content";
    streams.push({ object: Number(match[1]), kind, start, length: end - start });
  }
  return streams;
}

/** A copy with `count` bytes at a seeded place inside the stream overwritten with seeded values. */
export function overwriteInside(bytes, stream, seed, count = 64) {
  const random = seededRandom(seed);
  const copy = Buffer.from(bytes);
  const room = Math.max(1, stream.length - count);
  const at = stream.start + Math.floor(random() * room);
  for (let i = 0; i < count && at + i < stream.start + stream.length; i++) copy[at + i] = Math.floor(random() * 256);
  return copy;
}

/**
 * Writes, for each source file, `perKind` damaged copies per stream kind
 * (object streams, fonts, contents; a kind the file lacks is skipped) and
 * gives { name, path, source, kind } for each.
 */
export function writeStreamMutations(folder, sourcePaths, { perKind = 3, seed = 2000 } = {}) {
  const files = [];
  for (const source of sourcePaths) {
    const bytes = readFileSync(source);
    const stem = source.split("/").pop().replace(/\.pdf$/i, "");
    const streams = streamsOf(bytes);
    for (const kind of STREAM_KINDS) {
      const ofKind = streams.filter((stream) => stream.kind === kind);
      if (ofKind.length === 0) continue;
      const pick = seededRandom(seed + kind.length);
      for (let i = 0; i < perKind; i++) {
        const stream = ofKind[Math.floor(pick() * ofKind.length)];
        const name = `${stem}.${kind}-${stream.object}-seed${seed + i}.pdf`;
        const path = join(folder, name);
        writeFileSync(path, overwriteInside(bytes, stream, seed + i));
        files.push({ name, path, source: stem, kind });
      }
    }
  }
  return files;
}

/** Copies a corpus file into the folder, for sources used as they are. */
export function corpusCopy(folder, corpusName) {
  const out = join(folder, corpusName);
  copyFileSync(join(CORPUS, corpusName), out);
  return out;
}
