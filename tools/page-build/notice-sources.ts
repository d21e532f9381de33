// Everything that ships inside the program, and where its licence text lives.
import { join } from "node:path";
import { debianVersion, npmVersion, type NoticeSource, type SystemLibrary } from "./notices";

const DEBIAN_DOC = "/usr/share/doc";

export function shippedComponents(nodeModules: string): NoticeSource[] {
  const pdfjs = join(nodeModules, "pdfjs-dist");
  const pretendard = join(nodeModules, "pretendard");
  const pdfjsVersion = () => npmVersion(pdfjs);
  const brotliDocs = ["libbrotli-dev", "libbrotli1"].map((name) => join(DEBIAN_DOC, name));
  const jsonDocs = [join(DEBIAN_DOC, "nlohmann-json3-dev")];
  return [
    { component: "PDF.js", version: pdfjsVersion, license: "Apache License 2.0", texts: [join(pdfjs, "LICENSE")] },
    {
      component: "PDF.js JBIG2 decoder (PDFium)",
      license: "Apache License 2.0, BSD 3-Clause License",
      texts: [join(pdfjs, "wasm", "LICENSE_PDFJS_JBIG2"), join(pdfjs, "wasm", "LICENSE_JBIG2")],
    },
    {
      component: "PDF.js JPEG 2000 decoder (OpenJPEG)",
      license: "BSD 2-Clause License",
      texts: [join(pdfjs, "wasm", "LICENSE_PDFJS_OPENJPEG"), join(pdfjs, "wasm", "LICENSE_OPENJPEG")],
    },
    {
      component: "PDF.js colour management (qcms)",
      license: "MIT License",
      texts: [join(pdfjs, "wasm", "LICENSE_PDFJS_QCMS"), join(pdfjs, "wasm", "LICENSE_QCMS")],
    },
    {
      component: "PDF.js script engine (QuickJS)",
      license: "MIT License",
      texts: [join(pdfjs, "wasm", "LICENSE_PDFJS_QUICKJS"), join(pdfjs, "wasm", "LICENSE_QUICKJS")],
    },
    { component: "Adobe CMap resources", license: "BSD 3-Clause License", texts: [join(pdfjs, "cmaps", "LICENSE")] },
    {
      component: "Foxit standard fonts",
      license: "BSD 3-Clause License",
      texts: [join(pdfjs, "standard_fonts", "LICENSE_FOXIT")],
    },
    {
      component: "Liberation fonts",
      license: "GNU General Public License v2 with font exceptions",
      texts: [join(pdfjs, "standard_fonts", "LICENSE_LIBERATION")],
    },
    { component: "PDF.js ICC profile", license: "CC0 1.0 Universal", texts: [join(pdfjs, "iccs", "LICENSE")] },
    {
      component: "Pretendard",
      version: () => npmVersion(pretendard),
      license: "SIL Open Font License 1.1",
      texts: [join(pretendard, "dist", "LICENSE.txt")],
    },
    {
      component: "JSON for Modern C++ (nlohmann/json)",
      version: () => debianVersion(jsonDocs),
      license: "MIT License",
      texts: [jsonDocs.map((dir) => join(dir, "copyright"))],
    },
    {
      component: "Brotli",
      version: () => debianVersion(brotliDocs),
      license: "MIT License",
      texts: [brotliDocs.map((dir) => join(dir, "copyright"))],
    },
  ];
}

export const SYSTEM_LIBRARIES: SystemLibrary[] = [
  { name: "GLib", license: "GNU LGPL 2.1 or later" },
  { name: "GTK 3", license: "GNU LGPL 2.1 or later" },
  { name: "WebKitGTK", license: "GNU LGPL 2.1, BSD 2-Clause License" },
  { name: "libsoup 3", license: "GNU LGPL 2.0 or later" },
];
