// The reading direction a PDF asks for in its /ViewerPreferences. Only a
// starting point: the reader follows it for a book never opened before.
import { withDeadline } from "./deadline";
import type { LoadedDocument } from "./types";

/** The preferences sit in the catalogue, read at the open; a file that cannot answer soon has no say. */
const HINT_DEADLINE_MS = 3000;

/** True when the file says /Direction /R2L; false when it says otherwise, says nothing, or cannot be read. */
export async function prefersRightToLeft(doc: LoadedDocument): Promise<boolean> {
  try {
    const preferences = await withDeadline(HINT_DEADLINE_MS, null, () => doc.pdf.getViewerPreferences());
    return preferences?.get("Direction") === "R2L";
  } catch {
    return false;
  }
}
