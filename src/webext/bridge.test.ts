import { afterEach, beforeEach, describe, expect, test, vi } from "vitest";
import { bootstrap, type Dispatch, type Send } from "./bridge";

interface SentCall {
  name: string;
  json: string;
  bytes: ArrayBuffer | Uint8Array | null;
  headers: unknown;
  resolve: (value: unknown) => void;
  reject: (reason: unknown) => void;
}

interface Host {
  invoke(name: string, args?: unknown, options?: { headers?: Record<string, string> }): Promise<unknown>;
  listen(event: string, handler: (event: unknown) => void): Promise<() => void>;
}

// A fresh global with the bridge installed over recording native functions.
function install() {
  const calls: SentCall[] = [];
  const notes: [string, boolean][] = [];
  // As the native side does, the bytes are read during the call.
  const send: Send = (name, json, bytes, headers, resolve, reject) =>
    calls.push({ name, json, bytes: bytes && new Uint8Array(bytes).slice(), headers: JSON.parse(headers), resolve, reject });
  const target: { leafwendHost?: Host } = {};
  const dispatch: Dispatch = bootstrap(send, (event, on) => notes.push([event, on]), target);
  return { calls, notes, dispatch, host: target.leafwendHost!, target };
}

const bytesOf = (value: ArrayBuffer | Uint8Array | null) =>
  value === null ? null : Array.from(value instanceof ArrayBuffer ? new Uint8Array(value) : value);

describe("invoke", () => {
  test("encodes objects as JSON bodies and bytes or arrays as raw bodies", () => {
    const { calls, host } = install();
    const buffer = new Uint8Array([9, 8, 7, 6]).buffer;
    const cases: [string, unknown, { json: string; bytes: number[] | null }][] = [
      ["object", { path: "/책.pdf", offset: 3 }, { json: '{"path":"/책.pdf","offset":3}', bytes: null }],
      ["no arguments", undefined, { json: "{}", bytes: null }],
      ["null", null, { json: "{}", bytes: null }],
      ["ArrayBuffer", buffer, { json: "", bytes: [9, 8, 7, 6] }],
      ["view with an offset", new Uint8Array(buffer, 1, 2), { json: "", bytes: [8, 7] }],
      ["other typed array", new Uint16Array([0x0201]), { json: "", bytes: [1, 2] }],
      ["DataView", new DataView(buffer, 2), { json: "", bytes: [7, 6] }],
      ["plain array", [1, 2, 255], { json: "", bytes: [1, 2, 255] }],
      ["empty array", [], { json: "", bytes: [] }],
    ];
    for (const [, args] of cases) void host.invoke("cmd", args);
    expect(calls.map((c) => ({ json: c.json, bytes: bytesOf(c.bytes) }))).toEqual(cases.map(([, , want]) => want));
  });

  test("sends bytes from a buffer of its own, so the caller's stays its own and transferable", () => {
    const handed: (ArrayBuffer | Uint8Array)[] = [];
    const target: { leafwendHost?: Host } = {};
    bootstrap((_name, _json, bytes) => bytes && handed.push(bytes), () => {}, target);
    const caller = new Uint8Array([1, 2, 3]);
    void target.leafwendHost!.invoke("cover_save", caller);
    void target.leafwendHost!.invoke("cover_save", caller.buffer);
    for (const bytes of handed) expect(bytes instanceof ArrayBuffer ? bytes : bytes.buffer).not.toBe(caller.buffer);
    structuredClone(caller.buffer, { transfer: [caller.buffer] });
    expect(caller.byteLength).toBe(0);
  });

  test("sends each call's bytes whole, a large one after small ones included", () => {
    const { calls, host } = install();
    const large = new Uint8Array((3 << 20) + 5).map((_, i) => i % 251);
    const sizes = [3, 0, large.length, 7, large.length + 1];
    const bodies = sizes.map((size, n) => (size === large.length ? large : new Uint8Array(size).fill(n + 1)));
    for (const body of bodies) void host.invoke("ocr_page", body);
    const unlike = calls.filter((call, n) => Buffer.compare(call.bytes as Uint8Array, bodies[n]) !== 0);
    expect(calls).toHaveLength(sizes.length);
    expect(unlike.map((call) => calls.indexOf(call))).toEqual([]);
  });

  test("passes the name as text and the headers as JSON", () => {
    const { calls, host } = install();
    void host.invoke("cover_save", new Uint8Array(1), { headers: { "x-cover-key": "00ff00ff" } });
    void host.invoke("file_info", { path: "/a" });
    void host.invoke(42 as unknown as string, {}, {});
    expect(calls.map((c) => [c.name, c.headers])).toEqual([
      ["cover_save", { "x-cover-key": "00ff00ff" }],
      ["file_info", {}],
      ["42", {}],
    ]);
  });

  test("settles with the host's answer or error text", async () => {
    const { calls, host } = install();
    const ok = host.invoke("load_library");
    const failed = host.invoke("file_info", { path: "/" });
    calls[0].resolve("text");
    calls[1].reject("파일이 아닙니다: /");
    await expect(ok).resolves.toBe("text");
    await expect(failed).rejects.toBe("파일이 아닙니다: /");
  });
});

describe("listen", () => {
  test("tells the host about every listen and about the last unlisten only", async () => {
    const { notes, host } = install();
    const first = await host.listen("close-requested", () => {});
    const second = await host.listen("close-requested", () => {});
    const other = await host.listen("open-files", () => {});
    expect(notes).toEqual([["close-requested", true], ["close-requested", true], ["open-files", true]]);
    notes.length = 0;
    first();
    first();
    expect(notes).toEqual([]);
    second();
    expect(notes).toEqual([["close-requested", false]]);
    second();
    other();
    expect(notes).toEqual([["close-requested", false], ["open-files", false]]);
  });

  test("refuses a handler that is not a function", async () => {
    const { notes, host } = install();
    await expect(host.listen("open-files", "nope" as unknown as () => void)).rejects.toThrow(TypeError);
    expect(notes).toEqual([]);
  });

  test("dispatch reaches the event's handlers and reports whether any listened", async () => {
    const { dispatch, host } = install();
    const seen: unknown[] = [];
    const unlisten = await host.listen("open-files", (e) => seen.push(e));
    expect(dispatch("open-files", '["/a.pdf"]')).toBe(true);
    expect(dispatch("drag-drop", "{}")).toBe(false);
    unlisten();
    expect(dispatch("open-files", "[]")).toBe(false);
    expect(seen).toEqual([{ event: "open-files", payload: ["/a.pdf"] }]);
  });

  describe("a throwing handler", () => {
    let logged: ReturnType<typeof vi.spyOn>;
    beforeEach(() => {
      logged = vi.spyOn(console, "error").mockImplementation(() => {});
    });
    afterEach(() => logged.mockRestore());

    test("does not stop the others", async () => {
      const { dispatch, host } = install();
      const order: string[] = [];
      const failure = new Error("boom");
      await host.listen("open-files", () => order.push("first"));
      await host.listen("open-files", () => {
        order.push("second");
        throw failure;
      });
      await host.listen("open-files", () => order.push("third"));
      expect(dispatch("open-files", "[]")).toBe(true);
      expect(order).toEqual(["first", "second", "third"]);
      expect(logged).toHaveBeenCalledWith(failure);
    });
  });

  test("a handler that unlistens during dispatch does not keep the others from running", async () => {
    const { dispatch, host } = install();
    const order: string[] = [];
    let stopSecond = () => {};
    await host.listen("open-files", () => {
      order.push("first");
      stopSecond();
    });
    stopSecond = await host.listen("open-files", () => order.push("second"));
    dispatch("open-files", "[]");
    dispatch("open-files", "[]");
    expect(order).toEqual(["first", "second", "first"]);
  });
});

describe("the global", () => {
  test("is frozen, hidden from enumeration and can be neither replaced nor redefined", () => {
    "use strict";
    const { host, target } = install();
    expect(Object.isFrozen(host)).toBe(true);
    expect(Object.getOwnPropertyDescriptor(target, "leafwendHost")).toMatchObject({
      writable: false,
      enumerable: false,
      configurable: false,
    });
    expect(Object.keys(target)).toEqual([]);
    expect(() => {
      (target as Record<string, unknown>).leafwendHost = {};
    }).toThrow(TypeError);
    expect(() => {
      (host as unknown as Record<string, unknown>).invoke = () => Promise.resolve("forged");
    }).toThrow(TypeError);
    expect(() => Object.defineProperty(target, "leafwendHost", { value: {} })).toThrow(TypeError);
    expect(() => bootstrap(() => {}, () => {}, target)).toThrow(TypeError);
    expect(target.leafwendHost).toBe(host);
  });
});
