// The leaf that turns over the spine: the flipper element, its two faces and
// its shade, moved only through the flipper's transform and the shade's opacity.

export const SHADE_STRENGTH = 0.35;

export interface LeafElements {
  flipper: HTMLElement;
  front: HTMLCanvasElement;
  back: HTMLCanvasElement;
  shade: HTMLElement;
}

/** The high-resolution clock and animation frames; tests give their own. */
export interface FrameClock {
  now(): number;
  nextFrame(): Promise<void>;
}

export const browserClock: FrameClock = {
  now: () => performance.now(),
  nextFrame: () => new Promise((resolve) => requestAnimationFrame(() => resolve())),
};

/** Ease in and out: slow at the start and the end of the turn. */
export function smoothstep(t: number): number {
  return t * t * (3 - 2 * t);
}

/** How the leaf stands at eased progress: its width as a scale and the shade's opacity. */
export function leafPose(eased: number): { scale: number; shade: number } {
  const scale = Math.abs(Math.cos(Math.PI * eased));
  return { scale, shade: (1 - scale) * SHADE_STRENGTH };
}

export class Leaf {
  readonly #elements: LeafElements;
  readonly #clock: FrameClock;

  constructor(elements: LeafElements, clock: FrameClock = browserClock) {
    this.#elements = elements;
    this.#clock = clock;
  }

  get front(): HTMLCanvasElement {
    return this.#elements.front;
  }

  get back(): HTMLCanvasElement {
    return this.#elements.back;
  }

  /** Puts the leaf on one half, hinged at the spine, showing one face. */
  place(onRight: boolean, showBack: boolean): void {
    const { flipper, front, back } = this.#elements;
    flipper.classList.toggle("is-right", onRight);
    flipper.style.transformOrigin = onRight ? "left center" : "right center";
    front.hidden = showBack;
    back.hidden = !showBack;
    flipper.hidden = false;
  }

  hide(): void {
    this.#elements.flipper.hidden = true;
  }

  /**
   * Turns the leaf over `durationMs` from the right half to the left one, or
   * the other way, paced by the clock so frame rate does not change the
   * length. Resolves false as soon as `isCurrent` turns false after a frame.
   */
  async play(fromRight: boolean, durationMs: number, isCurrent: () => boolean): Promise<boolean> {
    const { flipper, shade } = this.#elements;
    this.place(fromRight, false);
    const start = this.#clock.now();
    let swapped = false;
    for (;;) {
      const t = Math.min(1, (this.#clock.now() - start) / durationMs);
      const eased = smoothstep(t);
      if (!swapped && eased >= 0.5) {
        this.place(!fromRight, true);
        swapped = true;
      }
      const pose = leafPose(eased);
      flipper.style.transform = `scaleX(${pose.scale})`;
      shade.style.opacity = String(pose.shade);
      if (t >= 1) return true;
      await this.#clock.nextFrame();
      if (!isCurrent()) return false;
    }
  }
}
