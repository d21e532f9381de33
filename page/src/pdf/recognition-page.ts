// What recognition asks of PDF.js for one page: whether it needs recognising
// (its text layer and, only when that is nearly empty, its operator list), and
// its grey pixels at recognition resolution. All of it on the book's
// background open: a full-size decode there never holds a turn of the reader.
import { recognitionSize, type GreyPage } from "./grey-pixels";
import { untilAborted } from "./lifetime";
import { runsOfContent } from "./page-text";
import { pageOperators, renderGrey, withBackground, withPage } from "./pdf";
import { hasLittleText, largestImageCover, MIN_IMAGE_COVER, type ImageOps } from "./recognition-need";
import type { LoadedDocument } from "./types";

/** Reading a page's text and operators may take this long. */
const CHECK_DEADLINE_MS = 20000;

/** PDF.js's operator numbers; taken when first needed, so that loading this file loads no PDF.js. */
async function imageOps(): Promise<ImageOps> {
  const { OPS } = await import("pdfjs-dist");
  return {
    save: OPS.save,
    restore: OPS.restore,
    transform: OPS.transform,
    paintFormXObjectBegin: OPS.paintFormXObjectBegin,
    paintFormXObjectEnd: OPS.paintFormXObjectEnd,
    images: [
      OPS.paintImageXObject,
      OPS.paintInlineImageXObject,
      OPS.paintImageMaskXObject,
      OPS.paintImageXObjectRepeat,
      OPS.paintImageMaskXObjectRepeat,
    ],
  };
}

export async function pageNeedsRecognition(book: LoadedDocument, pageIndex: number, signal: AbortSignal): Promise<boolean> {
  signal.throwIfAborted();
  const work = withBackground(book, 0, async (doc) => {
    const little = await withPage(doc, pageIndex, CHECK_DEADLINE_MS, signal, async (page, ended) =>
      hasLittleText(runsOfContent(await untilAborted(ended, page.getTextContent()))),
    );
    if (!little) return false;
    const ops = await imageOps();
    const list = await pageOperators(doc, pageIndex, CHECK_DEADLINE_MS, signal);
    return largestImageCover(list, ops, list.view) >= MIN_IMAGE_COVER;
  });
  return untilAborted(signal, work);
}

/** The page drawn as it is shown (its rotation applied) at about 300 dpi, in grey. */
export async function greyPage(book: LoadedDocument, pageIndex: number, signal: AbortSignal): Promise<GreyPage> {
  signal.throwIfAborted();
  const work = withBackground(book, 0, async (doc) => {
    const size = await withPage(doc, pageIndex, CHECK_DEADLINE_MS, signal, async (page) => {
      const viewport = page.getViewport({ scale: 1 });
      return recognitionSize(viewport.width, viewport.height);
    });
    signal.throwIfAborted();
    return renderGrey(doc, pageIndex, size.height, signal);
  });
  return untilAborted(signal, work);
}
