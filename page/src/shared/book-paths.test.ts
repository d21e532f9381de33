import { describe, expect, it } from "vitest";
import { pathKey, titleFromPath } from "./book-paths";

describe("pathKey", () => {
  it.each([
    ["C:\\Books\\A.pdf", "c:\\books\\a.pdf"],
    ["c:/books/a.pdf", "c:\\books\\a.pdf"],
    ["D:/Mixed\\Seps/B.PDF", "d:\\mixed\\seps\\b.pdf"],
    ["\\\\Server\\Share\\A.pdf", "\\\\server\\share\\a.pdf"],
    ["\\\\server/share/a.pdf", "\\\\server\\share\\a.pdf"],
    ["\\\\?\\C:\\Long\\A.pdf", "\\\\?\\c:\\long\\a.pdf"],
    ["C:\\책\\ÄÖÜ ΣΟΦΊΑ.pdf", "c:\\책\\äöü σοφία.pdf"],
    // Full mapping: the dotted capital I becomes i plus a combining dot in every locale.
    ["C:\\İ.pdf", "c:\\i\u0307.pdf"],
  ])("keys the Windows path %s as %s", (path, key) => {
    expect(pathKey(path)).toBe(key);
  });

  it.each([
    "/home/u/A.pdf",
    "Books\\A.pdf",
    "books/a.pdf",
    "C:relative\\A.pdf",
    "1:\\A.pdf",
    "\\single\\A.pdf",
    "CD:\\A.pdf",
    "",
  ])("keeps %j as it is", (path) => {
    expect(pathKey(path)).toBe(path);
  });

  it.each([
    ["C:\\Books\\A.pdf", "c:/books/a.pdf", true],
    ["\\\\Server\\Share\\A.pdf", "\\\\server\\share\\a.pdf", true],
    ["/home/u/A.pdf", "/home/u/a.pdf", false],
    ["Books\\A.pdf", "books\\a.pdf", false],
    ["C:\\A.pdf", "C:\\B.pdf", false],
  ])("%s and %s are the same book: %s", (a, b, same) => {
    expect(pathKey(a) === pathKey(b)).toBe(same);
  });
});

describe("titleFromPath", () => {
  it.each([
    ["C:\\스캔\\파이썬_입문_고급_OCR.pdf", "파이썬 입문"],
    ["D:/books/Deep Work OCR.PDF", "Deep Work"],
    ["x_ocr.pdf", "x"],
    ["책 (OCR).pdf", "책"],
    ["a__b  c.pdf", "a b c"],
    ["x_OCR_OCR.pdf", "x OCR"],
    ["OCR.pdf", "OCR"],
    ["_OCR.pdf", "OCR"],
    ["(OCR).pdf", "(OCR)"],
    ["___.pdf", "___.pdf"],
    ["report.pdf.pdf", "report.pdf"],
    ["C:\\books\\", ""],
    ["/home/u/", ""],
    ["plain name", "plain name"],
    ["C:\\dir.pdf\\Book", "Book"],
    ["/mixed\\seps/last\\Name.Pdf", "Name"],
    ["Notes.txt", "Notes.txt"],
    ["책_고급_ocr.pdf", "책"],
    ["_고급_OCR.pdf", "고급"],
    ["a.pdf_OCR", "a.pdf"],
    ["\u3000\u00a0 Tabs\tand\u2003spaces\ufeff.pdf", "Tabs and spaces"],
    ["\u180e.pdf", "\u180e"],
    ["   .pdf", "   .pdf"],
  ])("%j gives %j", (path, title) => {
    expect(titleFromPath(path)).toBe(title);
  });
});
