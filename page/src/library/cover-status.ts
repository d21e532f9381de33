// A book's cover state, shared by the cover cache and the library screen.

export type CoverStatus =
  | { readonly status: "loading" }
  | { readonly status: "ready"; readonly url: string }
  | { readonly status: "missing" }
  | { readonly status: "failed" }
  /** Protected: drawn once the reader opens it with its password. */
  | { readonly status: "locked" };

/** One shared object for every book still being looked up. */
export const LOADING: CoverStatus = Object.freeze({ status: "loading" });
export const MISSING: CoverStatus = Object.freeze({ status: "missing" });
export const FAILED: CoverStatus = Object.freeze({ status: "failed" });
export const LOCKED: CoverStatus = Object.freeze({ status: "locked" });
