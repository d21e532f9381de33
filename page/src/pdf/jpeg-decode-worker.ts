// The thread JPEG decodes run on (see decode-thread.ts).
import { answerDecode, type DecodeRequest } from "./decode-thread";

self.addEventListener("message", (event: MessageEvent<DecodeRequest>) => {
  void answerDecode(event.data, (blob, options) => createImageBitmap(blob, options)).then((reply) =>
    self.postMessage(reply, "bitmap" in reply ? { transfer: [reply.bitmap] } : {}),
  );
});

export {};
