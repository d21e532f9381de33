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

export function listPdfs(directory: string): Promise<string[]> {
  return invokeCommand("list_pdfs", { directory }) as Promise<string[]>;
}

export function takePendingFiles(): Promise<string[]> {
  return invokeCommand("take_pending_files") as Promise<string[]>;
}
