// The one door to the host: window.leafwendHost, put there by the host's
// web-process extension for our own page only.

export type CommandArgs = Record<string, unknown> | ArrayBuffer | ArrayBufferView | number[];

export interface InvokeOptions {
  headers?: Record<string, string>;
}

export interface HostEvent<T = unknown> {
  event: string;
  payload: T;
}

export type Unlisten = () => void;

export interface LeafwendHost {
  invoke(name: string, args?: CommandArgs, options?: InvokeOptions): Promise<unknown>;
  listen<T = unknown>(event: string, handler: (event: HostEvent<T>) => void): Promise<Unlisten>;
}

declare global {
  interface Window {
    leafwendHost?: LeafwendHost;
  }
}

function host(): LeafwendHost {
  const bridge = window.leafwendHost;
  if (!bridge) throw new Error("호스트 연결이 없습니다");
  return bridge;
}

export type CommandObserver = (name: string, args: CommandArgs, answer: Promise<unknown>) => void;

let observer: CommandObserver | undefined;

/** Lets the automation hook see every command sent; never set in normal use. */
export function observeCommands(next: CommandObserver | undefined): void {
  observer = next;
}

/** Calls a host command or platform operation; rejects with the host's error text. */
export function invokeCommand(name: string, args: CommandArgs = {}, options?: InvokeOptions): Promise<unknown> {
  let answer: Promise<unknown>;
  try {
    answer = host().invoke(name, args, options);
  } catch (error) {
    answer = Promise.reject(error);
  }
  observer?.(name, args, answer);
  return answer;
}

/** Registers for a host event; resolves with the function that unregisters. */
export function listenHost<T = unknown>(event: string, handler: (event: HostEvent<T>) => void): Promise<Unlisten> {
  try {
    return host().listen<T>(event, handler);
  } catch (error) {
    return Promise.reject(error);
  }
}
