import "../styles/index.css";
import { startPage } from "./start";

async function main(): Promise<void> {
  // Under WebDriver the test hook comes first, so it sees every command of the start-up.
  if (navigator.webdriver) await import("./automation");
  await startPage();
}

void main();
