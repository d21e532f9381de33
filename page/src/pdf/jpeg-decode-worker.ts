// The thread JPEG decodes run on (see decode-thread.ts). Its first message may
// be the port to the host's decoder (see host-pictures.ts).
import { answerDecode, type DecodeRequest } from "./decode-thread";
import { askHost, HOST_DECODE_PORT, type HostDecode } from "./host-pictures";

let host: HostDecode | null = null;

self.addEventListener("message", (event: MessageEvent<DecodeRequest | Record<string, MessagePort>>) => {
  const port = (event.data as Record<string, unknown>)[HOST_DECODE_PORT];
  if (port instanceof MessagePort) {
    host = askHost(port).jpeg;
    return;
  }
  void answerDecode(event.data as DecodeRequest, (source, options) => createImageBitmap(source, options), host).then((reply) =>
    self.postMessage(reply, "bitmap" in reply ? { transfer: [reply.bitmap] } : {}),
  );
});

export {};
