// The text source find reads: the text layer, and for a page whose layer is
// empty or nearly so, the open book's recognised words in its place
// (recognising the page first when it is a scan not yet done).
import type { TextSource } from "../../pdf/page-text";
import { recognisedPageText } from "../../pdf/recognised-text";
import { hasLittleText } from "../../pdf/recognition-need";
import type { BookRecognition } from "./book-recognition";

export function withRecognisedText(layer: TextSource, recognition: () => BookRecognition | null): TextSource {
  return {
    async pageText(doc, pageIndex, signal) {
      const text = await layer.pageText(doc, pageIndex, signal);
      const book = recognition();
      if (book === null || book.document !== doc || !hasLittleText(text.runs)) return text;
      const recognised = await book.textOf(pageIndex, signal);
      return recognised === null ? text : recognisedPageText(recognised, text.frame);
    },
  };
}
