// The About dialog: version, the product's web pages, the open-source notices.
import { errorText, requireElement } from "../shared/dom";
import { appVersion, openUrl } from "../shared/platform";

export const NOTICES_URL = "/THIRD-PARTY-NOTICES.txt";

async function loadNotices(): Promise<string> {
  try {
    const response = await fetch(NOTICES_URL);
    return await response.text();
  } catch (error) {
    return `고지 파일을 읽지 못했어요: ${errorText(error)}`;
  }
}

export function setupAbout(): void {
  const dialog = requireElement(document, "[data-about]", HTMLDialogElement);
  const notices = requireElement(dialog, "[data-licenses]", HTMLElement);
  const version = requireElement(dialog, "[data-version]", HTMLElement);
  const openButton = requireElement(document, "[data-about-open]", HTMLElement);
  const noticesButton = requireElement(dialog, "[data-licenses-open]", HTMLElement);

  openButton.addEventListener("click", () => {
    // Asked at every opening; a failure keeps the line as it was.
    appVersion().then(
      (answer) => {
        version.textContent = `버전 ${answer}`;
      },
      () => {},
    );
    if (!dialog.open) dialog.showModal();
  });

  for (const link of dialog.querySelectorAll<HTMLElement>("[data-link]")) {
    link.addEventListener("click", () => {
      const url = link.dataset.link ?? "";
      // The host refuses addresses outside the product site; nothing to show for that.
      if (url !== "") openUrl(url).catch(() => {});
    });
  }

  noticesButton.addEventListener("click", () => {
    if (!notices.hidden) {
      notices.hidden = true;
      return;
    }
    void loadNotices().then((text) => {
      notices.textContent = text;
      notices.hidden = false;
    });
  });
}
