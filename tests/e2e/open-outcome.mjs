// Opening a book the way the user does, in the running program, and saying how
// it ended: opened, failed with the reader's message, or still going after a
// bound (hung). Shared by the damaged-PDF test and its benchmark; the page side
// is the openBook probe in page/src/app/automation.ts.

export const FAILURE = /^PDF를 열 수 없어요\.\n\S|^암호가 있는 PDF예요$/;

/** "opened", "failed" (the reader's failure message), "hung", or "wrong" for any other end. */
export function outcomeOf(result, path) {
  if (result.ended === "hung") return "hung";
  if (result.ended !== "settled") return "wrong";
  if (result.path === null && result.active && FAILURE.test(result.message ?? "")) return "failed";
  if (result.path === path && result.message === null && /\/ \d+쪽$/.test(result.label)) return "opened";
  return "wrong";
}

/** Opens through the intake ("intake", as a dropped or chosen file) or from a card ("library"). */
export async function openBook(app, path, { bound = 20000, door = "intake" } = {}) {
  const answer = await app.probe("openBook", path, bound, door);
  if (!answer.ok) throw new Error(`the page could not run the open: ${answer.error}`);
  return { ...answer.value, outcome: outcomeOf(answer.value, path) };
}

/**
 * The reader's back button, then the library screen as the user sees it once
 * every card on screen has its cover settled (drawn, failed or missing).
 */
export async function backToLibrary(app, bound = 20000) {
  const clicked = await app.probe("click", "[data-back]");
  if (!clicked.ok) throw new Error(clicked.error);
  try {
    return await app.waitForProbe("librarySettled", Boolean, { timeoutMs: bound });
  } catch {
    return null;
  }
}

/** How long the last open took in the end, waiting up to `bound` ms for it; null if it never ended. */
export async function lastOpenTook(app, bound) {
  try {
    return await app.waitForProbe("lastOpenTook", (took) => took !== null, { timeoutMs: bound });
  } catch {
    return null;
  }
}

/**
 * Visits every spread of the book open in the reader; each must show its own
 * pages, drawn or marked failed, within `bound` ms. Gives { stuck } for the
 * first spread that did not, else the slowest spread.
 */
export async function visitEverySpread(app, bound) {
  const answer = await app.probe("visitEverySpread", bound);
  if (!answer.ok) throw new Error(`the page could not visit the spreads: ${answer.error}`);
  return answer.value;
}
