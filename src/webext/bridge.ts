// window.leafwendHost, evaluated by the web-process extension in our own page
// only. The native `send` and `notify` are held by this closure alone, so page
// script can reach the host only through the frozen object below.

/**
 * Hands one call to the host: a JSON body, or raw bytes when `bytes` is not
 * null. The bytes are read before it returns and may change after.
 */
export type Send = (
  name: string,
  json: string,
  bytes: ArrayBuffer | Uint8Array | null,
  headersJson: string,
  resolve: (value: unknown) => void,
  reject: (reason: unknown) => void,
) => void;

/** Tells the host whether the page now has handlers for an event. */
export type Notify = (event: string, listening: boolean) => void;

/** Delivers a host event; false when nobody listens for it. */
export type Dispatch = (event: string, payloadJson: string) => boolean;

type Handler = (event: { event: string; payload: unknown }) => void;

interface InvokeOptions {
  headers?: Record<string, string>;
}

const isBytes = (value: unknown): value is ArrayBuffer | ArrayBufferView =>
  value instanceof ArrayBuffer || ArrayBuffer.isView(value);

// The native side pins a buffer it reads, and a pinned buffer cannot be
// transferred to a worker, so the caller's bytes are copied into a buffer of
// our own, kept and reused: the native side copies them before `send` returns.
// A fresh copy per call would stay pinned until the engine collects it, which
// for recognition's pages is megabytes each.
const STAGING_STEP = 1 << 20;

function stager() {
  let staging = new ArrayBuffer(0);
  return (value: ArrayBuffer | ArrayBufferView): Uint8Array => {
    const bytes = value instanceof ArrayBuffer ? new Uint8Array(value) : new Uint8Array(value.buffer, value.byteOffset, value.byteLength);
    if (bytes.byteLength > staging.byteLength) staging = new ArrayBuffer(Math.ceil(bytes.byteLength / STAGING_STEP) * STAGING_STEP);
    const view = new Uint8Array(staging, 0, bytes.byteLength);
    view.set(bytes);
    return view;
  };
}

export function bootstrap(send: Send, notify: Notify, target: object = globalThis): Dispatch {
  const listeners = new Map<string, Set<{ handler: Handler }>>();
  const staged = stager();

  function invoke(name: string, args?: unknown, options?: InvokeOptions): Promise<unknown> {
    return new Promise((resolve, reject) => {
      const headers = JSON.stringify((options && options.headers) || {});
      if (isBytes(args)) send(String(name), "", staged(args), headers, resolve, reject);
      else if (Array.isArray(args)) send(String(name), "", Uint8Array.from(args), headers, resolve, reject);
      else send(String(name), JSON.stringify(args === undefined || args === null ? {} : args), null, headers, resolve, reject);
    });
  }

  function listen(event: string, handler: Handler): Promise<() => void> {
    if (typeof handler !== "function") return Promise.reject(new TypeError("handler"));
    const name = String(event);
    const entry = { handler };
    let set = listeners.get(name);
    if (!set) listeners.set(name, (set = new Set()));
    set.add(entry);
    notify(name, true);
    return Promise.resolve(() => {
      const current = listeners.get(name);
      if (current && current.delete(entry) && current.size === 0) {
        listeners.delete(name);
        notify(name, false);
      }
    });
  }

  Object.defineProperty(target, "leafwendHost", {
    value: Object.freeze({ invoke, listen }),
    enumerable: false,
    configurable: false,
    writable: false,
  });

  return function dispatch(event: string, payloadJson: string): boolean {
    const set = listeners.get(event);
    if (!set || set.size === 0) return false;
    const payload: unknown = JSON.parse(payloadJson);
    // A copy: a handler may unlisten while the others are still to run.
    for (const entry of [...set]) {
      try {
        entry.handler({ event, payload });
      } catch (error) {
        console.error(error);
      }
    }
    return true;
  };
}
