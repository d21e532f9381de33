// Protected books: PDF.js asks for the password through a prompt the caller
// gives; the password itself stays inside the open document's options.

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
