// One wrapper per host command. Rejections pass through unchanged: they are
// the host's error texts.
import { invokeCommand } from "./host";

export interface FileFacts {
  size: number;
  modifiedMs: number;
}

/** A byte answer as a byte array: a view of a buffer, a copy of an array. */
export function toBytes(value: unknown): Uint8Array {
  if (value instanceof ArrayBuffer) return new Uint8Array(value);
  if (value instanceof Uint8Array) return new Uint8Array(value);
  if (ArrayBuffer.isView(value)) {
    return new Uint8Array(value.buffer.slice(value.byteOffset, value.byteOffset + value.byteLength));
  }
  if (Array.isArray(value)) return Uint8Array.from(value.filter((item): item is number => typeof item === "number"));
  throw new TypeError("바이트 응답이 아닙니다");
}

export function fileInfo(path: string): Promise<FileFacts> {
  return invokeCommand("file_info", { path }) as Promise<FileFacts>;
}

export async function readRange(path: string, offset: number, length: number): Promise<Uint8Array> {
  return toBytes(await invokeCommand("read_range", { path, offset, length }));
}

/** Bytes of each range, one after another, each cut at the end of the file. */
export async function readRanges(path: string, ranges: { offset: number; length: number }[]): Promise<Uint8Array> {
  return toBytes(await invokeCommand("read_ranges", { path, ranges }));
}

export function loadLibrary(): Promise<string | null> {
  return invokeCommand("load_library") as Promise<string | null>;
}

export function saveLibrary(json: string): Promise<null> {
  return invokeCommand("save_library", { json }) as Promise<null>;
}

export async function coverLoad(key: string): Promise<Uint8Array> {
  return toBytes(await invokeCommand("cover_load", { key }));
}

export function coverSave(key: string, bytes: Uint8Array): Promise<null> {
  return invokeCommand("cover_save", bytes, { headers: { "x-cover-key": key } }) as Promise<null>;
}

/** The book's reopen picture if it was kept for this spread (`spread`, the reader's tag); empty otherwise. */
export async function spreadPictureLoad(key: string, spread: string): Promise<Uint8Array> {
  return toBytes(await invokeCommand("spread_picture_load", { key, spread }));
}

/** Replaces the book's one reopen picture. */
export function spreadPictureSave(key: string, spread: string, jpeg: Uint8Array): Promise<null> {
  const headers = { "x-cover-key": key, "x-spread": spread };
  return invokeCommand("spread_picture_save", jpeg, { headers }) as Promise<null>;
}

export function listPdfs(directory: string): Promise<string[]> {
  return invokeCommand("list_pdfs", { directory }) as Promise<string[]>;
}

export function takePendingFiles(): Promise<string[]> {
  return invokeCommand("take_pending_files") as Promise<string[]>;
}

/** A recognised word; the box is in the pixels handed to ocrPage, conf from 0 to 100. */
export interface OcrWord {
  text: string;
  x: number;
  y: number;
  w: number;
  h: number;
  conf: number;
}

/** One page's recognised words, as ocrPage answers and ocrLoad keeps them. */
export interface OcrPageText {
  page: number;
  width: number;
  height: number;
  words: OcrWord[];
}

export type OcrStatus = { available: true } | { available: false; message: string };

/**
 * Recognises page `page` (1-based) of the book at `path` from its grey pixels,
 * width × height bytes, rows top to bottom; the host stores the answer for
 * ocrLoad. One at a time: the host recognises pages one after another.
 */
export function ocrPage(
  path: string,
  page: number,
  pixels: Uint8Array | Uint8ClampedArray,
  width: number,
  height: number,
): Promise<OcrPageText> {
  const headers = {
    "x-ocr-path": path,
    "x-ocr-page": String(page),
    "x-ocr-width": String(width),
    "x-ocr-height": String(height),
  };
  return invokeCommand("ocr_page", pixels, { headers }) as Promise<OcrPageText>;
}

/** The pages recognised before for this version of the book, by page number; [] when none. */
export function ocrLoad(path: string): Promise<OcrPageText[]> {
  return invokeCommand("ocr_load", { path }) as Promise<OcrPageText[]>;
}

/** Whether recognition can run; starts the host's engine, so ask when recognition is near. */
export function ocrStatus(): Promise<OcrStatus> {
  return invokeCommand("ocr_status") as Promise<OcrStatus>;
}

/** Has the host's recognition wait `ms` from now (at most a second), the page it is on included. */
export function ocrHold(ms: number): Promise<void> {
  return invokeCommand("ocr_hold", { ms: Math.max(0, Math.round(ms)) }) as Promise<void>;
}

/** One page's stored trim: its content box as [left, top, width, height] fractions, or null for none. */
export interface StoredTrim {
  page: number;
  box: [number, number, number, number] | null;
}

/** The stored trims of this version of the book; [] when none are. */
export function trimLoad(path: string): Promise<unknown> {
  return invokeCommand("trim_load", { path });
}

/** Replaces the book's stored trims. */
export function trimSave(path: string, boxes: readonly StoredTrim[]): Promise<null> {
  return invokeCommand("trim_save", { path, boxes }) as Promise<null>;
}

/** A picture the host decoded: rows top to bottom, of grey (1 channel) or RGB (3). */
export interface DecodedPicture {
  width: number;
  height: number;
  /** Grey, RGB or RGBA. */
  channels: 1 | 3 | 4;
  pixels: Uint8Array<ArrayBuffer>;
}

/** Bytes before the pixels of a decoded picture: its width, height and channels, 32-bit little-endian. */
const PICTURE_HEAD = 12;

/**
 * Decodes a JPEG at the smallest size the host's decoder scales it to that is
 * at least `width` × `height` (the whole picture when none smaller is). The
 * pixels are a view of the answer's buffer.
 */
export async function jpegDecode(jpeg: Uint8Array, width: number, height: number): Promise<DecodedPicture> {
  const headers = { "x-jpeg-width": String(width), "x-jpeg-height": String(height) };
  const answer = await invokeCommand("jpeg_decode", jpeg, { headers });
  return pictureOf(answer, [1, 3]);
}

/** A picture answer: its head (width, height, channels, 32-bit little-endian), then its rows, checked against each other. */
function pictureOf(answer: unknown, channelsAllowed: DecodedPicture["channels"][]): DecodedPicture {
  const bytes = toBytes(answer) as Uint8Array<ArrayBuffer>;
  if (bytes.byteLength < PICTURE_HEAD) throw new TypeError("그림 응답이 짧습니다");
  const head = new DataView(bytes.buffer, bytes.byteOffset, PICTURE_HEAD);
  const [width, height, channels] = [head.getUint32(0, true), head.getUint32(4, true), head.getUint32(8, true)];
  if (!(channelsAllowed as number[]).includes(channels)) throw new TypeError("그림 응답의 색 수가 맞지 않습니다");
  const length = width * height * channels;
  if (bytes.byteLength !== PICTURE_HEAD + length) throw new TypeError("그림 응답의 크기가 맞지 않습니다");
  const pixels = new Uint8Array(bytes.buffer, bytes.byteOffset + PICTURE_HEAD, length);
  return { width, height, channels: channels as DecodedPicture["channels"], pixels };
}

/** How a Flate image's inflated bytes lay out: 8-bit samples, `predictor` 1 (none) or 10 to 15 (PNG rows). */
export interface FlateRaster {
  width: number;
  height: number;
  predictor: number;
}

/** A Flate image, and its soft mask when it has one, to be averaged down to `width` × `height`. */
export interface FlateImageCall {
  /** The image's compressed stream, then its mask's. */
  body: Uint8Array<ArrayBuffer>;
  image: FlateRaster & { components: 1 | 3 };
  /** The mask (one component) and where its stream starts in the body. */
  mask: (FlateRaster & { from: number }) | null;
  width: number;
  height: number;
}

/**
 * The image (with its mask) stretched to the larger of their sizes and
 * averaged down to `width` × `height` by the host, exactly as PDF.js's own
 * averaging makes it: RGBA under a mask, else in the image's own channels
 * (grey or RGB); the pixels are a view of the answer's buffer.
 */
export async function flateImage(call: FlateImageCall): Promise<DecodedPicture> {
  const raster = (prefix: string, { width, height, predictor }: FlateRaster) => ({
    [`${prefix}-width`]: String(width),
    [`${prefix}-height`]: String(height),
    [`${prefix}-predictor`]: String(predictor),
  });
  const headers: Record<string, string> = {
    ...raster("x-image", call.image),
    "x-image-components": String(call.image.components),
    ...(call.mask ? { ...raster("x-mask", call.mask), "x-image-bytes": String(call.mask.from) } : {}),
    "x-fit-width": String(call.width),
    "x-fit-height": String(call.height),
  };
  const picture = pictureOf(await invokeCommand("flate_image", call.body, { headers }), [call.mask ? 4 : call.image.components]);
  if (picture.width !== call.width || picture.height !== call.height) throw new TypeError("그림 응답의 크기가 맞지 않습니다");
  return picture;
}
