// Loaded only when the page is driven by WebDriver (end-to-end tests and
// benchmarks): gives the tests the page's own modules to call in the real
// window. Never loaded in normal use.
import * as commands from "../shared/commands";
import * as pdf from "../pdf/pdf";
import * as spread from "../reader/spread";
import { getDocument } from "pdfjs-dist";
import { documentOptions } from "../pdf/options";
import { PageBitmapCache } from "../reader/bitmap-cache";
import { LibraryStore } from "../shared/library-store";
import { observeCommands, type CommandArgs } from "../shared/host";
import { startedPage } from "./start";
import { frameLog } from "./frame-log";

declare global {
  interface Window {
    leafwendTest?: unknown;
  }
}

/** One host command as the page sent it, and how it ended. */
export interface CommandRecord {
  name: string;
  /** The JSON arguments; null for a byte payload. */
  args: Record<string, unknown> | null;
  sentAt: number;
  answeredAt?: number;
  /** Length of a byte answer. */
  bytes?: number;
  /** Any other answer. */
  value?: unknown;
  error?: string;
}

// The host object is frozen, so the count is taken on our side of it: tests
// see how many reads an open or a render really costs.
const records: CommandRecord[] = [];

function argsOf(args: CommandArgs): Record<string, unknown> | null {
  if (args instanceof ArrayBuffer || ArrayBuffer.isView(args) || Array.isArray(args)) return null;
  return { ...args };
}

observeCommands((name, args, answer) => {
  const record: CommandRecord = { name, args: argsOf(args), sentAt: performance.now() };
  records.push(record);
  answer.then(
    (value) => {
      record.answeredAt = performance.now();
      if (value instanceof ArrayBuffer || ArrayBuffer.isView(value)) record.bytes = value.byteLength;
      else record.value = value;
    },
    (error: unknown) => {
      record.answeredAt = performance.now();
      record.error = String(error instanceof Error ? error.message : error);
    },
  );
});

const commandLog = {
  /** Everything recorded since the last clear, oldest first. */
  records: (): CommandRecord[] => records.map((record) => ({ ...record })),
  clear: (): void => {
    records.length = 0;
  },
};

/** PDF.js itself, for tests that compare against its own defaults. */
const pdfjs = { getDocument, documentOptions };

window.leafwendTest = {
  commands,
  pdf,
  pdfjs,
  spread,
  PageBitmapCache,
  LibraryStore,
  commandLog,
  frameLog,
  /** The running page's store, reader, library screen and intake; null until start-up made them. */
  page: startedPage,
};
