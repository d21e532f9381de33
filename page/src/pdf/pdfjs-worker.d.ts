// PDF.js's worker code is run for its effect; it exports nothing we use.
declare module "pdfjs-dist/build/pdf.worker.mjs";
