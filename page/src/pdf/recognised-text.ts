// Recognised words as a page's text: each word a run whose box is the word's
// box, scaled from the recognition pixels to the page as drawn, with a blank
// run between the words of a line so that a search sees them apart. Lines are
// told apart by where the words stand: recognition gives them in reading
// order, and a word that starts back at the left or below the line's band
// starts a new line.
import type { OcrPageText } from "../shared/commands";
import type { PageFrame, PageText, TextRun } from "./page-text";

const FONT = "sans-serif";

/**
 * The page text of `recognised` on a page drawn `frame` (the page at scale 1,
 * its rotation applied). The runs' user space is the drawn page itself, y up.
 */
export function recognisedPageText(recognised: OcrPageText, frame: Pick<PageFrame, "width" | "height">): PageText {
  const pageFrame: PageFrame = { transform: [1, 0, 0, -1, 0, frame.height], width: frame.width, height: frame.height };
  const runs: TextRun[] = [];
  if (!(recognised.width > 0) || !(recognised.height > 0)) return { runs, frame: pageFrame };
  const sx = frame.width / recognised.width;
  const sy = frame.height / recognised.height;
  const words = recognised.words.filter((word) => word.text.trim() !== "" && word.w > 0 && word.h > 0);
  let lineTop = 0;
  let lineBottom = 0;
  let lastRight = -Infinity;
  words.forEach((word, i) => {
    const x = word.x * sx;
    const y = word.y * sy;
    const width = word.w * sx;
    const height = word.h * sy;
    if (i > 0) {
      const middle = y + height / 2;
      const sameLine = x >= lastRight - height && middle > lineTop && middle < lineBottom;
      const before = runs[runs.length - 1];
      if (sameLine) {
        runs.push({ ...before, text: " ", width: 0, endsLine: false });
        lineTop = Math.min(lineTop, y);
        lineBottom = Math.max(lineBottom, y + height);
      } else {
        before.endsLine = true;
      }
    }
    if (i === 0 || runs[runs.length - 1].endsLine) {
      lineTop = y;
      lineBottom = y + height;
    }
    lastRight = x + width;
    runs.push({
      text: word.text,
      // Text space: one unit across and up is the word's height; the baseline is the box's bottom.
      transform: [height, 0, 0, height, x, frame.height - (y + height)],
      width,
      ascent: 1,
      descent: 0,
      vertical: false,
      fontFamily: FONT,
      endsLine: i === words.length - 1,
    });
  });
  return { runs, frame: pageFrame };
}
