// The text layer as PDF.js reads it from a page's content: the first text
// source of every book. Read from the book's background open, so that a search
// never holds the reader's worker from a turn.
import { untilAborted } from "./lifetime";
import { runsOfContent, type TextSource } from "./page-text";
import { withBackground, withPage } from "./pdf";

/** A page's text may take this long to read; past it the page counts as one without text. */
export const TEXT_DEADLINE_MS = 10000;
/**
 * Background opens the pages are dealt to in turn. One: on freeculture.pdf two
 * opens on two workers, a page each in flight, took as long as one open alone
 * once warm (3.9 s against 3.8 s) and longer cold (6.5 s: each parses every
 * font), with twice the memory.
 */
export const TEXT_LANES = 1;

export const pdfTextSource: TextSource = {
  async pageText(doc, pageIndex, signal) {
    // A search that has ended must not open the book again in the background.
    signal.throwIfAborted();
    const work = withBackground(doc, pageIndex % TEXT_LANES, (lane) =>
      withPage(lane, pageIndex, TEXT_DEADLINE_MS, signal, async (page, ended) => {
        const viewport = page.getViewport({ scale: 1 });
        const content = await untilAborted(ended, page.getTextContent());
        return {
          runs: runsOfContent(content),
          frame: { transform: viewport.transform, width: viewport.width, height: viewport.height },
        };
      }),
    );
    return untilAborted(signal, work);
  },
};
