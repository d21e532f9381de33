// The font's faces, one per subset of characters (tools/page-build/font.ts).
import "virtual:pretendard-faces.css";
import "../styles/index.css";
import { startPage } from "./start";

async function main(): Promise<void> {
  // Under WebDriver the test hook comes first, so it sees every command of the start-up.
  if (navigator.webdriver) await import("./automation");
  // The host asks for it only when its own start is being timed.
  if (new URLSearchParams(location.search).has("start-log")) await import("./start-log");
  await startPage();
}

void main();
