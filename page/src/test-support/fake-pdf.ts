// The PDF module as the start-up tests see it: books open with ten pages,
// and covers, drawn elsewhere, fail quietly.
export const fakePdfModule = {
  renderBitmap: async () => null,
  openDocument: async () => Promise.reject(new Error("PDF 없음")),
  closeDocument: async () => {},
  closeBackground: async () => {},
  startPdfWorker: () => {},
  isProtected: () => false,
  renderPage: async () => Promise.reject(new Error("PDF 없음")),
  createDocumentCache: () => ({
    open: async (path: string) => ({ path, pdf: {}, pageCount: 10, pageAspect: 0.7, isLandscape: false }),
    forget: () => {},
  }),
};
