// A page's text as runs with where they stand, from a text source. PDF.js's
// text layer (getTextContent) is one source; recognised text of a scanned page
// can be another, answering the same shape.
import type { TextContent, TextItem, TextStyle } from "pdfjs-dist/types/src/display/api";
import type { LoadedDocument } from "./types";

/** A run of text set in one line and one font. */
export interface TextRun {
  text: string;
  /** PDF.js's text transform [a, b, c, d, e, f]: from text space (font size folded in) to the page's user space. */
  transform: readonly number[];
  /** Advance along the baseline (along the column for vertical text), in user space. */
  width: number;
  /** Ascent and descent (negative) as fractions of the font size. */
  ascent: number;
  descent: number;
  vertical: boolean;
  /** A CSS font family close to the run's font, for measuring within the run. */
  fontFamily: string;
  /** A line ends after this run. */
  endsLine: boolean;
}

/** How the page's user space lands on the page as drawn: the viewport at scale 1, its rotation applied. */
export interface PageFrame {
  transform: readonly number[];
  width: number;
  height: number;
}

export interface PageText {
  runs: TextRun[];
  frame: PageFrame;
}

/** Gives the text of one page; a page without text gives no runs. */
export interface TextSource {
  pageText(doc: LoadedDocument, pageIndex: number, signal: AbortSignal): Promise<PageText>;
}

/** The runs as one string, a line break after each run that ends a line, and where each run starts in it. */
export interface JoinedText {
  text: string;
  /** Offset of each run in `text`; one more entry holds the text's length. */
  starts: Int32Array;
}

export function joinRuns(runs: readonly TextRun[]): JoinedText {
  const parts: string[] = [];
  const starts = new Int32Array(runs.length + 1);
  let at = 0;
  runs.forEach((run, i) => {
    starts[i] = at;
    parts.push(run.text);
    at += run.text.length;
    if (run.endsLine) {
      parts.push("\n");
      at += 1;
    }
  });
  starts[runs.length] = at;
  return { text: parts.join(""), starts };
}

/** A stretch of one run: the run's index and [from, to) within its text. */
export interface RunPiece {
  run: number;
  from: number;
  to: number;
}

/** The pieces of runs that [start, end) of the joined text covers; line breaks between runs cover none. */
export function runPieces(runs: readonly TextRun[], joined: JoinedText, start: number, end: number): RunPiece[] {
  const { starts } = joined;
  // The last run starting at or before `start`.
  let low = 0;
  let high = runs.length - 1;
  while (low < high) {
    const mid = (low + high + 1) >> 1;
    if (starts[mid] <= start) low = mid;
    else high = mid - 1;
  }
  const pieces: RunPiece[] = [];
  for (let i = low; i < runs.length && starts[i] < end; i++) {
    const from = Math.max(0, start - starts[i]);
    const to = Math.min(runs[i].text.length, end - starts[i]);
    if (to > from) pieces.push({ run: i, from, to });
  }
  return pieces;
}

const DEFAULT_STYLE: TextStyle = { ascent: 0.8, descent: -0.2, vertical: false, fontFamily: "sans-serif" };

function isTextItem(item: TextContent["items"][number]): item is TextItem {
  return typeof (item as TextItem).str === "string";
}

/** PDF.js's text content as runs. */
export function runsOfContent(content: TextContent): TextRun[] {
  const runs: TextRun[] = [];
  for (const item of content.items) {
    if (!isTextItem(item)) continue;
    const style = content.styles[item.fontName] ?? DEFAULT_STYLE;
    const ascent = Number.isFinite(style.ascent) && style.ascent > 0 ? style.ascent : DEFAULT_STYLE.ascent;
    const descent = Number.isFinite(style.descent) && style.descent <= 0 ? style.descent : DEFAULT_STYLE.descent;
    const vertical = Boolean(style.vertical);
    runs.push({
      text: item.str,
      transform: item.transform as number[],
      width: vertical ? item.height : item.width,
      ascent,
      descent,
      vertical,
      fontFamily: style.fontFamily || DEFAULT_STYLE.fontFamily,
      endsLine: item.hasEOL,
    });
  }
  return runs;
}
