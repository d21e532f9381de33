// Where the focus goes when a panel closes. The book itself takes no focus:
// it goes back to the page, where the reader's keys work.

/** Takes the focus out of `within`, if it is there. */
export function giveFocusToBook(within: HTMLElement): void {
  const active = document.activeElement;
  if (active instanceof HTMLElement && within.contains(active)) active.blur();
}
