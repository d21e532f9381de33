// Protected books: PDF.js asks for the password through a prompt the caller
// gives; the password itself stays inside the open document's options.
import type { PDFDocumentLoadingTask } from "pdfjs-dist";

/** "needed" on the first ask, "wrong" after a password that did not open the file. */
export type PasswordPrompt = (reason: "needed" | "wrong") => Promise<string | null>;

/** The reader closed the password dialog without a password. */
export class PasswordCancelled extends Error {
  constructor() {
    super("암호가 있는 PDF예요");
    this.name = "PasswordCancelled";
  }
}

/** True for PDF.js's refusal of a protected file opened without its password, and for a cancelled ask. */
export function isPasswordError(error: unknown): boolean {
  if (error instanceof PasswordCancelled) return true;
  return typeof error === "object" && error !== null && (error as { name?: unknown }).name === "PasswordException";
}

/** PDF.js's reason code for a password that did not open the file. */
const WRONG_PASSWORD = 2;

/**
 * Answers the open's password requests through the prompt; a cancel or a
 * failed prompt ends the open through `end`. Gives the password last handed
 * over, which is the one that opened the file once the open resolves.
 */
export function answerPasswords(
  task: PDFDocumentLoadingTask,
  ask: PasswordPrompt,
  end: (error: unknown) => void,
): () => string | undefined {
  let given: string | undefined;
  task.onPassword = (update: (password: string) => void, reason: number) => {
    // An empty password comes back as "needed" again: to the reader it was wrong all the same.
    ask(reason === WRONG_PASSWORD || given !== undefined ? "wrong" : "needed").then(
      (password) => {
        if (password === null) {
          end(new PasswordCancelled());
        } else {
          given = password;
          update(password);
        }
      },
      end,
    );
  };
  return () => given;
}
