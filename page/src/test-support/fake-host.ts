// A stand-in for window.leafwendHost: it records every command and event
// registration and answers as the test says. Plain functions, not mocks: a
// mock would attach its own handlers to the answers and hide an unhandled
// rejection.
import type { HostEvent, LeafwendHost } from "../shared/host";

type Handler = (event: HostEvent) => void;

export interface HostCall {
  name: string;
  args: unknown;
  options: unknown;
}

/** One function for every command, or one for each command name (the others answer null). */
export type HostAnswers = ((name: string, args: unknown) => unknown) | Record<string, (args: unknown) => unknown>;

export interface FakeHostOptions {
  /** The event whose registration fails, as the host's permission check would. */
  listenFails?: string;
}

export interface FakeHost {
  calls: HostCall[];
  /** The command names called, in order. */
  names(): string[];
  handlers: Map<string, Handler>;
}

/** Puts a fake host on the window; the test removes it with `delete window.leafwendHost`. */
export function fakeHost(answers: HostAnswers, { listenFails }: FakeHostOptions = {}): FakeHost {
  const answer =
    typeof answers === "function"
      ? answers
      : (name: string, args: unknown) => {
          const one = answers[name];
          return one ? one(args) : null;
        };
  const calls: HostCall[] = [];
  const handlers = new Map<string, Handler>();
  const host: LeafwendHost = {
    invoke: (name, args, options) => {
      calls.push({ name, args, options });
      try {
        // The answer's own promise when it gives one, so that its rejection is the test's to see.
        return Promise.resolve(answer(name, args));
      } catch (error) {
        return Promise.reject(error);
      }
    },
    listen: async (event, handler) => {
      if (event === listenFails) throw "권한이 없습니다";
      handlers.set(event, handler as Handler);
      return () => {};
    },
  };
  window.leafwendHost = host;
  return { calls, names: () => calls.map((call) => call.name), handlers };
}
