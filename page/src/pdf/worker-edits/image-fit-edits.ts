// Edits of PDF.js's worker that tell our JPEG decoder where an image lies on
// the page, so that it can decode a scan straight to the size it is drawn at
// (page/src/pdf/bitmap-image-decoder.ts), let a bilevel scan (a one-bit
// grey image or an image mask) be shrunk the same way
// (page/src/pdf/bilevel-fit.ts), have a JPEG 2000 image decoded at a lower
// resolution level, and have any other image made at that size by PDF.js's
// own averaging code, which it otherwise keeps for images too large for a
// canvas (a JPEG it would decode itself for that, as one under a soft mask,
// then comes from the host's decoder at a reduced size when it can, and a
// Flate image with its soft mask is averaged by the host, which inflates it a
// row at a time, when it can). Only an image drawn by the page's own content gets a placement,
// directly or through the forms it draws (each form's matrix added to the
// transform, as drawing it does): inside patterns, soft masks and annotations
// PDF.js does not track the transform, and a Type3 glyph is drawn wherever its
// text goes, so those stay whole. An image that PDF.js keeps
// for several pages (its global image cache) is never fitted, and a fitted one
// is never copied to another page (the copy matches images by their ref, which
// a fitted image does not carry): a bitmap made small for one render can reach
// no other render that way. Renders of one page never share one (see
// page/src/pdf/render-scales.ts).
import { FIT_BILEVEL_HOOK } from "../bilevel-fit";
import { FIT_IMAGE_HOOK, HOST_FLATE_HOOK, HOST_JPEG_HOOK, REDUCE_JPX_HOOK } from "../image-fit";
import type { EditFamily } from "./edit";

const FIT_BILEVEL = `globalThis.${FIT_BILEVEL_HOOK}`;
const FIT_IMAGE = `globalThis.${FIT_IMAGE_HOOK}`;
const REDUCE_JPX = `globalThis.${REDUCE_JPX_HOOK}`;
const HOST_JPEG = `globalThis.${HOST_JPEG_HOOK}`;
const HOST_FLATE = `globalThis.${HOST_FLATE_HOOK}`;

export const IMAGE_FIT_EDITS: EditFamily = {
  file: import.meta.url,
  edits: [
    {
      name: "the page's own content is marked",
      anchor: "      await partialEvaluator.getOperatorList({\n        stream: contentStream,\n        task,\n        resources,\n        operatorList: opList\n      });",
      at: "operatorList: opList",
      insertAfter: ",\n        pageContent: true",
    },
    {
      name: "a form drawn by the page's own content passes the mark on",
      anchor:
        "self.buildFormXObject(resources, xobj, null, operatorList, task, stateManager.state.clone({\n                  newPath: true\n                }), localColorSpaceCache, seenRefs)",
      at: "seenRefs)",
      replaceWith: "seenRefs, pageContent)",
    },
    {
      name: "the form builder takes the mark",
      anchor: "  async buildFormXObject(resources, xobj, smask, operatorList, task, initialState, localColorSpaceCache, seenRefs) {",
      at: "seenRefs)",
      replaceWith: "seenRefs, pageContent = false)",
    },
    {
      name: "a marked form's content is marked, with the form's matrix in its transform",
      anchor:
        "    await this.getOperatorList({\n      stream: xobj,\n      task,\n      resources: localResources instanceof Dict ? localResources : resources,\n      operatorList: newOpList,\n      initialState,\n      prevRefs: seenRefs\n    });",
      replaceWith:
        "    if (pageContent && matrix) {\n      initialState.ctm = Util.transform(initialState.ctm, matrix);\n    }\n" +
        "    await this.getOperatorList({\n      stream: xobj,\n      task,\n      resources: localResources instanceof Dict ? localResources : resources,\n      operatorList: newOpList,\n      initialState,\n      prevRefs: seenRefs,\n      pageContent\n    });",
    },
    {
      name: "the evaluator takes the mark",
      anchor: "    initialState = null,\n    fallbackFontDict = null,\n    prevRefs = null\n  }) {",
      at: "prevRefs = null",
      insertAfter: ",\n    pageContent = false",
    },
    {
      name: "an image on the page's own content gets its transform",
      anchor: "                self.buildPaintImageXObject({\n                  resources,\n                  image: xobj,\n                  operatorList,\n                  cacheKey: name,",
      at: "                  cacheKey: name,",
      insertBefore: "                  pageCtm: pageContent ? Array.from(stateManager.state.ctm) : null,\n",
    },
    {
      name: "the image builder takes the transform",
      anchor: "    cacheKey,\n    localImageCache,\n    localColorSpaceCache\n  }) {\n    const {\n      maxImageSize,",
      at: "localColorSpaceCache",
      insertAfter: ",\n    pageCtm = null",
    },
    {
      name: "only an image of this page alone is placed",
      anchor:
        "    PDFImage.buildImage({\n      xref: this.xref,\n      res: resources,\n      image,\n      isInline,\n      pdfFunctionFactory: this._pdfFunctionFactory,\n      globalColorSpaceCache: this.globalColorSpaceCache,\n      localColorSpaceCache\n    }).then(async imageObj => {",
      insertBefore: "    image.pageCtm = !cacheGlobally && !isInline && !this.parsingType3Font ? pageCtm : null;\n",
    },
    {
      name: "a fitted image is not copied to other pages",
      anchor: "      imgData.ref = imageRef;",
      at: "imageRef;",
      insertBefore: "imgData.bitmap && imgData.bitmap.width < w ? null : ",
    },
    {
      name: "a mask on the page's own content gets its transform",
      anchor:
        "      imgData = await PDFImage.createMask({\n        image,\n        isOffscreenCanvasSupported: isOffscreenCanvasSupported && !this.parsingType3Font\n      });",
      at: "!this.parsingType3Font",
      insertAfter: ",\n        pageCtm: this.parsingType3Font ? null : pageCtm",
    },
    {
      name: "the mask builder takes the transform",
      anchor: "  static async createMask({\n    image,\n    isOffscreenCanvasSupported = false\n  }) {",
      at: "isOffscreenCanvasSupported = false",
      insertAfter: ",\n    pageCtm = null",
    },
    {
      name: "a placed mask is shrunk to its drawn size",
      anchor:
        "    if (isOffscreenCanvasSupported) {\n      if (ImageResizer.needsToBeResized(width, height)) {\n        const data = new Uint8ClampedArray(width * height * 4);\n        convertBlackAndWhiteToRGBA({",
      insertBefore: `    const fitted = isOffscreenCanvasSupported && pageCtm && ${FIT_BILEVEL}?.(imgArray, width, height, inverseDecode, pageCtm, true, interpolate);\n    if (fitted) {\n      return fitted;\n    }\n`,
    },
    {
      name: "a shrunk mask is kept for no other drawing",
      anchor:
        "      operatorList.addImageOps(fn, args, optionalContent);\n      if (cacheKey) {\n        const cacheData = {\n          objId,\n          fn,\n          args,\n          optionalContent\n        };",
      at: "if (cacheKey",
      insertAfter: " && !imgData.fitted",
    },
    {
      name: "a placed one-bit grey image is shrunk to its drawn size",
      anchor: "        if (isOffscreenCanvasSupported) {\n          if (mustBeResized) {\n            return ImageResizer.createImage({\n              data,\n              kind,",
      insertBefore: `        const fitted = isOffscreenCanvasSupported && kind === ImageKind.GRAYSCALE_1BPP && this.image.pageCtm && ${FIT_BILEVEL}?.(data, originalWidth, originalHeight, this.needsDecode, this.image.pageCtm, false, this.interpolate);\n        if (fitted) {\n          return fitted;\n        }\n`,
    },
    {
      name: "a placed image can be made at its drawn size by PDF.js's averaging",
      anchor: "  async _fillDownscaledRgba(dest, width, height) {",
      insertBefore:
        "  async leafwendFitted(isOffscreenCanvasSupported) {\n" +
        `    const size = isOffscreenCanvasSupported && this.image.pageCtm && !Array.isArray(this.mask) ? ${FIT_IMAGE}?.(this.drawWidth, this.drawHeight, this.image.pageCtm) : null;\n` +
        "    if (!size || ImageResizer.needsToBeResized(size.width, size.height)) {\n      return null;\n    }\n" +
        "    const rgba = new Uint8ClampedArray(size.width * size.height * 4);\n" +
        "    await this._fillDownscaledRgba(rgba, size.width, size.height);\n" +
        "    return {\n      ...this.createBitmap(ImageKind.RGBA_32BPP, size.width, size.height, rgba),\n      fitted: true\n    };\n  }\n",
    },
    {
      name: "a Flate image to be averaged down, with its soft mask, can be averaged by the host",
      anchor: "  async _fillDownscaledRgba(dest, width, height) {",
      insertBefore:
        // The compressed bytes are read without moving the stream, which PDF.js may still read itself.
        "  leafwendFlateOf(image) {\n    let stream = image.image;\n    let predictor = 1;\n" +
        "    if (stream instanceof PredictorStream) {\n" +
        "      if (stream.predictor < 10 || stream.colors !== image.numComps || stream.bits !== 8 || stream.columns !== image.width) {\n        return null;\n      }\n" +
        "      predictor = stream.predictor;\n      stream = stream.stream;\n    }\n" +
        "    const compressed = stream instanceof FlateStream ? stream.stream : null;\n" +
        "    if (!(compressed instanceof Stream) || image.bpc !== 8 || image.needsDecode) {\n      return null;\n    }\n" +
        "    const pos = compressed.pos;\n    try {\n      compressed.reset();\n      return {\n        bytes: compressed.getBytes(),\n" +
        "        width: image.width,\n        height: image.height,\n        components: image.numComps,\n        predictor\n      };\n" +
        "    } finally {\n      compressed.pos = pos;\n    }\n  }\n" +
        "  async leafwendHostAverage(dest, width, height) {\n    try {\n      const {\n        smask,\n        colorSpace,\n        numComps\n      } = this;\n" +
        '      const plain = numComps === 3 ? colorSpace.name === "DeviceRGB" : numComps === 1 && colorSpace.name === "DeviceGray";\n' +
        "      if (!plain || this.mask || smask && (smask.matte || smask.numComps !== 1)) {\n        return false;\n      }\n" +
        "      const image = this.leafwendFlateOf(this);\n      const mask = smask ? this.leafwendFlateOf(smask) : null;\n" +
        "      if (!image || smask && !mask) {\n        return false;\n      }\n" +
        `      return dest.length === width * height * 4 && (await ${HOST_FLATE}?.(image, mask, dest, width, height)) === true;\n` +
        "    } catch {\n      return false;\n    }\n  }\n",
    },
    {
      name: "averaging down asks the host first",
      anchor: "  async _fillDownscaledRgba(dest, width, height) {",
      insertAfter: "\n    if (await this.leafwendHostAverage(dest, width, height)) {\n      return;\n    }",
    },
    {
      name: "a JPEG to be averaged down asks the host for its pixels at a reduced size first",
      anchor:
        "    const {\n      width: srcWidth,\n      height: srcHeight,\n      numComps,\n      bpc,\n      colorSpace\n    } = this;\n    const fullWidth = this.drawWidth;\n    const fullHeight = this.drawHeight;\n    const rowBytes = srcWidth * numComps * bpc + 7 >> 3;\n    const imgArray = await this.getImageBytes(srcHeight * rowBytes, {",
      replaceWith:
        "    const {\n      numComps,\n      bpc,\n      colorSpace\n    } = this;\n" +
        "    const hostPixels = this.image instanceof JpegStream && bpc === 8 && !this.needsDecode ? await this.image.leafwendHostPixels(width, height) : null;\n" +
        "    const scaled = hostPixels?.channels === numComps ? hostPixels : null;\n" +
        "    const srcWidth = scaled?.width ?? this.width;\n    const srcHeight = scaled?.height ?? this.height;\n" +
        "    const fullWidth = this.drawWidth;\n    const fullHeight = this.drawHeight;\n    const rowBytes = srcWidth * numComps * bpc + 7 >> 3;\n" +
        "    const imgArray = scaled?.pixels ?? await this.getImageBytes(srcHeight * rowBytes, {",
    },
    {
      name: "a JPEG stream hands its bytes to the host's decoder",
      anchor: "  #skipUselessBytes(data) {",
      insertBefore:
        "  async leafwendHostPixels(width, height) {\n    try {\n" +
        "      const bytes = this.canAsyncDecodeImageFromBuffer && (await this.stream.asyncGetBytes()) || this.bytes;\n" +
        "      const data = bytes && this.#skipUselessBytes(bytes);\n" +
        "      if (!data || !JpegImage.canUseImageDecoder(data, this.jpegOptions.colorTransform)) {\n        return null;\n      }\n" +
        `      return (await ${HOST_JPEG}?.(data, width, height)) ?? null;\n` +
        "    } catch {\n      return null;\n    }\n  }\n",
    },
    {
      name: "a placed colour image is made at its drawn size",
      anchor:
        "        const image = await this.#getImage(originalWidth, originalHeight);\n        if (image) {\n          return image;\n        }\n        const data = await this.getImageBytes(originalHeight * rowBytes, {",
      at: "        const data = await",
      insertBefore: "        const fittedImage = kind === ImageKind.RGB_24BPP && (await this.leafwendFitted(isOffscreenCanvasSupported));\n        if (fittedImage) {\n          return fittedImage;\n        }\n",
    },
    {
      name: "a placed image of any other kind is made at its drawn size",
      anchor: "    if (mustBeResized && !Array.isArray(this.mask)) {\n      const reducePower = ImageResizer.getReducePower(drawWidth, drawHeight);",
      insertBefore: "    const fittedImage = !forceRGBA && (await this.leafwendFitted(isOffscreenCanvasSupported));\n    if (fittedImage) {\n      return fittedImage;\n    }\n",
    },
    {
      name: "a placed JPEG 2000 image is decoded at the resolution level its fit allows",
      anchor: "        const reducePower = ImageResizer.getReducePowerForJPX(image.width, image.height, image.numComps);",
      at: "ImageResizer.getReducePowerForJPX(image.width, image.height, image.numComps)",
      replaceWith: `Math.max(ImageResizer.getReducePowerForJPX(image.width, image.height, image.numComps), (image.pageCtm && ${REDUCE_JPX}?.(image.width, image.height, image.pageCtm)) || 0)`,
    },
    {
      name: "the JPEG decoder gets the placement",
      anchor:
        "      if (reducePower) {\n        const factor = 2 ** reducePower;\n        init.desiredWidth = Math.ceil(frameWidth / factor);\n        init.desiredHeight = Math.ceil(frameHeight / factor);\n      }",
      insertAfter: " else if (this.pageCtm && frameWidth === width && frameHeight === height) {\n        init.placement = {\n          ctm: this.pageCtm,\n          frameWidth,\n          frameHeight\n        };\n      }",
    },
  ],
};
