// Edits of PDF.js's worker that tell our JPEG decoder where an image lies on
// the page, so that it can decode a scan straight to the size it is drawn at
// (page/src/pdf/bitmap-image-decoder.ts), and let a bilevel scan (a one-bit
// grey image or an image mask) be shrunk the same way
// (page/src/pdf/bilevel-fit.ts). Only an image drawn by the page's
// own content gets a placement: inside forms, patterns and annotations PDF.js
// does not track the transform, so those stay whole. An image that PDF.js keeps
// for several pages (its global image cache) is never fitted, and a fitted one
// is never copied to another page (the copy matches images by their ref, which
// a fitted image does not carry): a bitmap made small for one render can reach
// no other render that way. Renders of one page never share one (see
// page/src/pdf/render-scales.ts).
import { FIT_BILEVEL_HOOK } from "../bilevel-fit";
import type { Edit } from "./edit";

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
    name: "a mask on the page's own content gets its transform",
    find: "      imgData = await PDFImage.createMask({\n        image,\n        isOffscreenCanvasSupported: isOffscreenCanvasSupported && !this.parsingType3Font\n      });",
    replace:
      "      imgData = await PDFImage.createMask({\n        image,\n        isOffscreenCanvasSupported: isOffscreenCanvasSupported && !this.parsingType3Font,\n        pageCtm: this.parsingType3Font ? null : pageCtm\n      });",
  },
  {
    name: "the mask builder takes the transform",
    find: "  static async createMask({\n    image,\n    isOffscreenCanvasSupported = false\n  }) {",
    replace: "  static async createMask({\n    image,\n    isOffscreenCanvasSupported = false,\n    pageCtm = null\n  }) {",
  },
  {
    name: "a placed mask is shrunk to its drawn size",
    find: "    if (isOffscreenCanvasSupported) {\n      if (ImageResizer.needsToBeResized(width, height)) {\n        const data = new Uint8ClampedArray(width * height * 4);\n        convertBlackAndWhiteToRGBA({",
    replace:
      "    const fitted = isOffscreenCanvasSupported && pageCtm && globalThis." + FIT_BILEVEL_HOOK + "?.(imgArray, width, height, inverseDecode, pageCtm, true, interpolate);\n    if (fitted) {\n      return fitted;\n    }\n    if (isOffscreenCanvasSupported) {\n      if (ImageResizer.needsToBeResized(width, height)) {\n        const data = new Uint8ClampedArray(width * height * 4);\n        convertBlackAndWhiteToRGBA({",
  },
  {
    name: "a shrunk mask is kept for no other drawing",
    find: "      operatorList.addImageOps(fn, args, optionalContent);\n      if (cacheKey) {\n        const cacheData = {\n          objId,\n          fn,\n          args,\n          optionalContent\n        };",
    replace:
      "      operatorList.addImageOps(fn, args, optionalContent);\n      if (cacheKey && !imgData.fitted) {\n        const cacheData = {\n          objId,\n          fn,\n          args,\n          optionalContent\n        };",
  },
  {
    name: "a placed one-bit grey image is shrunk to its drawn size",
    find: "        if (isOffscreenCanvasSupported) {\n          if (mustBeResized) {\n            return ImageResizer.createImage({\n              data,\n              kind,",
    replace:
      "        const fitted = isOffscreenCanvasSupported && kind === ImageKind.GRAYSCALE_1BPP && this.image.pageCtm && globalThis." +
      FIT_BILEVEL_HOOK +
      "?.(data, originalWidth, originalHeight, this.needsDecode, this.image.pageCtm, false, this.interpolate);\n        if (fitted) {\n          return fitted;\n        }\n        if (isOffscreenCanvasSupported) {\n          if (mustBeResized) {\n            return ImageResizer.createImage({\n              data,\n              kind,",
  },
  {
    name: "the JPEG decoder gets the placement",
    find: "      if (reducePower) {\n        const factor = 2 ** reducePower;\n        init.desiredWidth = Math.ceil(frameWidth / factor);\n        init.desiredHeight = Math.ceil(frameHeight / factor);\n      }",
    replace:
      "      if (reducePower) {\n        const factor = 2 ** reducePower;\n        init.desiredWidth = Math.ceil(frameWidth / factor);\n        init.desiredHeight = Math.ceil(frameHeight / factor);\n      } else if (this.pageCtm && frameWidth === width && frameHeight === height) {\n        init.placement = {\n          ctm: this.pageCtm,\n          frameWidth,\n          frameHeight\n        };\n      }",
  },
];
