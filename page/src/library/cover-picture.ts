// A cover picture: page 1 drawn small and encoded as JPEG, and the object URL
// a card shows it through.
import { renderPage, type LoadedDocument } from "../pdf/pdf";

export const COVER_HEIGHT = 420;
export const COVER_QUALITY = 0.86;

function encodeJpeg(canvas: HTMLCanvasElement): Promise<Blob | null> {
  return new Promise((resolve) => canvas.toBlob(resolve, "image/jpeg", COVER_QUALITY));
}

export async function coverJpeg(document: LoadedDocument): Promise<Uint8Array> {
  const canvas = await renderPage(document, 0, COVER_HEIGHT);
  let blob: Blob | null;
  try {
    blob = await encodeJpeg(canvas);
  } finally {
    // Release the pixels now rather than at collection.
    canvas.width = 0;
    canvas.height = 0;
  }
  if (blob === null || blob.size === 0) throw new Error("표지를 JPEG로 바꾸지 못했습니다");
  return new Uint8Array(await blob.arrayBuffer());
}

export function jpegUrl(bytes: Uint8Array): string {
  return URL.createObjectURL(new Blob([bytes as Uint8Array<ArrayBuffer>], { type: "image/jpeg" }));
}
