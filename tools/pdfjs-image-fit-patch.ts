// Edits of PDF.js's worker that tell our JPEG decoder where an image lies on
// the page, so that it can decode a scan straight to the size it is drawn at
// (page/src/reader/bitmap-image-decoder.ts). Only an image drawn by the page's
// own content gets a placement: inside forms, patterns and annotations PDF.js
// does not track the transform, so those stay whole. An image that PDF.js keeps
// for several pages (its global image cache) is never fitted, and a fitted one
// is never copied to another page (the copy matches images by their ref, which
// a fitted image does not carry): a bitmap made small for one render can reach
// no other render that way. Renders of one page never share one (see
// page/src/reader/render-scales.ts).
import type { Edit } from "./pdfjs-worker-patch";

export const IMAGE_FIT_EDITS: Edit[] = [
  {
    name: "the page's own content is marked",
    find: "      await partialEvaluator.getOperatorList({\n        stream: contentStream,\n        task,\n        resources,\n        operatorList: opList\n      });",
    replace:
      "      await partialEvaluator.getOperatorList({\n        stream: contentStream,\n        task,\n        resources,\n        operatorList: opList,\n        pageContent: true\n      });",
  },
  {
    name: "the evaluator takes the mark",
    find: "    initialState = null,\n    fallbackFontDict = null,\n    prevRefs = null\n  }) {",
    replace: "    initialState = null,\n    fallbackFontDict = null,\n    prevRefs = null,\n    pageContent = false\n  }) {",
  },
  {
    name: "an image on the page's own content gets its transform",
    find: "                self.buildPaintImageXObject({\n                  resources,\n                  image: xobj,\n                  operatorList,\n                  cacheKey: name,",
    replace:
      "                self.buildPaintImageXObject({\n                  resources,\n                  image: xobj,\n                  operatorList,\n                  pageCtm: pageContent ? Array.from(stateManager.state.ctm) : null,\n                  cacheKey: name,",
  },
  {
    name: "the image builder takes the transform",
    find: "    cacheKey,\n    localImageCache,\n    localColorSpaceCache\n  }) {\n    const {\n      maxImageSize,",
    replace: "    cacheKey,\n    localImageCache,\n    localColorSpaceCache,\n    pageCtm = null\n  }) {\n    const {\n      maxImageSize,",
  },
  {
    name: "only an image of this page alone is placed",
    find: "    PDFImage.buildImage({\n      xref: this.xref,\n      res: resources,\n      image,\n      isInline,\n      pdfFunctionFactory: this._pdfFunctionFactory,\n      globalColorSpaceCache: this.globalColorSpaceCache,\n      localColorSpaceCache\n    }).then(async imageObj => {",
    replace:
      "    image.pageCtm = !cacheGlobally && !isInline && !this.parsingType3Font ? pageCtm : null;\n    PDFImage.buildImage({\n      xref: this.xref,\n      res: resources,\n      image,\n      isInline,\n      pdfFunctionFactory: this._pdfFunctionFactory,\n      globalColorSpaceCache: this.globalColorSpaceCache,\n      localColorSpaceCache\n    }).then(async imageObj => {",
  },
  {
    name: "a fitted image is not copied to other pages",
    find: "      imgData.ref = imageRef;",
    replace: "      imgData.ref = imgData.bitmap && imgData.bitmap.width < w ? null : imageRef;",
  },
  {
    name: "the JPEG decoder gets the placement",
    find: "      if (reducePower) {\n        const factor = 2 ** reducePower;\n        init.desiredWidth = Math.ceil(frameWidth / factor);\n        init.desiredHeight = Math.ceil(frameHeight / factor);\n      }",
    replace:
      "      if (reducePower) {\n        const factor = 2 ** reducePower;\n        init.desiredWidth = Math.ceil(frameWidth / factor);\n        init.desiredHeight = Math.ceil(frameHeight / factor);\n      } else if (this.pageCtm && frameWidth === width && frameHeight === height) {\n        init.placement = {\n          ctm: this.pageCtm,\n          frameWidth,\n          frameHeight\n        };\n      }",
  },
];
