// Key to screen of one page turn, timed in the page: from the key event's own
// time stamp to the first frame after the canvases show the pages of the next
// spread (one page at a time: the left canvas alone). Reduced motion is on
// while the timer is in, so the leaf's animation is not counted. Shared by
// the benchmarks that time turns.

/**
 * Puts the timer into the page of the reader. `window.benchReducedMotion`
 * may be set false later to let turns animate again.
 */
export async function installTurnTimer(session) {
  const result = await session.evaluate(`() => {
    const { spread } = window.leafwendTest;
    const reader = window.leafwendTest.page().reader;
    const number = (page) => (page < 0 ? undefined : String(page + 1));
    // Armed before the key is sent, so a slow page never misses its key; a
    // key lost on the way gives null after a while.
    window.benchArmTurn = (lostAfterMs) => { window.benchTurn = new Promise((resolve) => {
      const { geometry, spread: current } = reader.state;
      const { left, right } = spread.pagesOfSpread(geometry, current + 1);
      const canvases = [document.querySelector('[data-page="left"]'), document.querySelector('[data-page="right"]')];
      const wanted = geometry.isSinglePage ? [number(left)] : [number(left), number(right)];
      const onKey = (event) => {
        clearTimeout(lost);
        const start = event.timeStamp;
        const check = () => {
          if (wanted.every((page, i) => canvases[i].dataset.pageNumber === page)) requestAnimationFrame((shown) => resolve(shown - start));
          else requestAnimationFrame(check);
        };
        requestAnimationFrame(check);
      };
      const lost = setTimeout(() => { window.removeEventListener('keydown', onKey, { capture: true }); resolve(null); }, lostAfterMs);
      window.addEventListener('keydown', onKey, { capture: true, once: true });
    }); return true; };
    const real = window.matchMedia.bind(window);
    window.benchReducedMotion = true;
    window.matchMedia = (query) => query === '(prefers-reduced-motion: reduce)'
      ? { matches: window.benchReducedMotion, media: query } : real(query);
    return true;
  }`);
  if (!result.ok) throw new Error(result.error);
}

/**
 * One turn forward by a real key press (`press` sends it), in milliseconds.
 * A key press lost on the way is sent again, without counting the wait.
 */
export async function timedTurn(session, press, lostAfterMs = 5000) {
  for (;;) {
    const armed = await session.evaluate(`() => window.benchArmTurn(${lostAfterMs})`);
    if (!armed.ok) throw new Error(armed.error);
    press();
    const result = await session.evaluate("() => window.benchTurn");
    if (!result.ok) throw new Error(result.error);
    if (result.value !== null) return result.value;
  }
}
