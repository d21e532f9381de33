// The turn queue: steps asked for add up in a signed count and are played one
// spread at a time, the leaf animating each turn in two-page mode, over the
// spine in the book's reading direction.
import type { Picture } from "./bitmap-cache";
import type { Leaf } from "./leaf";
import type { PagePair } from "./spread";

export const FULL_TURN_MS = 450;
/** Turns with more waiting behind them play at a third of the length. */
export const HURRIED_TURN_MS = FULL_TURN_MS / 3;

/** What the queue reads and moves of the reader's state (ReaderState). */
export interface TurnState {
  readonly generation: number;
  readonly hasDocument: boolean;
  readonly spread: number;
  readonly spreadCount: number;
  readonly isSinglePage: boolean;
  /** Forward turns go from left to right. */
  readonly isRightToLeft: boolean;
  /** Whether a turn is playing; the queue's to set. */
  animating: boolean;
  /** spread += direction; the pages of the new spread. */
  advance(direction: 1 | -1): PagePair;
}

/** The canvases the queue draws on and the calls it makes at each turn. */
export interface TurnScreen {
  readonly left: HTMLCanvasElement;
  readonly right: HTMLCanvasElement;
  picture(page: number): Promise<Picture>;
  syncPosition(): void;
  drawBitmap(canvas: HTMLCanvasElement, picture: Picture): void;
  copyCanvas(target: HTMLCanvasElement, source: HTMLCanvasElement): void;
  /** Asked at each turn, so a change of the system setting applies at once. */
  reducedMotion(): boolean;
  afterSettle(): void;
}

export type TurnContext = TurnState & TurnScreen;

export function prefersReducedMotion(): boolean {
  return typeof matchMedia === "function" && matchMedia("(prefers-reduced-motion: reduce)").matches;
}

export class TurnQueue {
  readonly #state: TurnState;
  readonly #screen: TurnScreen;
  readonly #leaf: Leaf;
  #pendingSteps = 0;

  constructor(state: TurnState, screen: TurnScreen, leaf: Leaf) {
    this.#state = state;
    this.#screen = screen;
    this.#leaf = leaf;
  }

  get animating(): boolean {
    return this.#state.animating;
  }

  get pendingSteps(): number {
    return this.#pendingSteps;
  }

  /** Queues ±1 unless the queued turns already end at the first or last spread. */
  queueStep(direction: 1 | -1): void {
    const state = this.#state;
    if (!state.hasDocument) return;
    const target = state.spread + this.#pendingSteps + direction;
    if (target < 0 || target >= state.spreadCount) return;
    this.#pendingSteps += direction;
    if (!state.animating) void this.run();
  }

  /** Called when the reader's generation changes: queued turns are dropped, the running one stops. */
  cancel(): void {
    this.#pendingSteps = 0;
    this.#state.animating = false;
    this.#leaf.hide();
  }

  async run(): Promise<void> {
    const state = this.#state;
    state.animating = true;
    const gen = state.generation;
    while (this.#pendingSteps !== 0 && gen === state.generation) {
      const direction = this.#pendingSteps > 0 ? 1 : -1;
      this.#pendingSteps -= direction;
      const duration = this.#pendingSteps === 0 ? FULL_TURN_MS : HURRIED_TURN_MS;
      await this.turn(direction, duration, gen);
    }
    if (gen !== state.generation) return;
    state.animating = false;
    this.#screen.afterSettle();
  }

  async turn(direction: 1 | -1, durationMs: number, gen: number): Promise<void> {
    const state = this.#state;
    const screen = this.#screen;
    const forward = direction > 0;
    const { left, right } = state.advance(direction);
    const isCurrent = () => gen === state.generation;

    if (state.isSinglePage) {
      const picture = screen.picture(left);
      screen.syncPosition();
      const bitmap = await picture;
      if (isCurrent()) screen.drawBitmap(screen.left, bitmap);
      return;
    }

    // The leaf lifts from the side the reader is heading from: the right going
    // forward in a left-to-right book, the left in a right-to-left one.
    const fromRight = forward !== state.isRightToLeft;
    // The landing page first: it is needed as soon as the leaf is on edge.
    const landing = screen.picture(fromRight ? left : right);
    const revealed = screen.picture(fromRight ? right : left);
    screen.syncPosition();
    const [landingBitmap, revealedBitmap] = await Promise.all([landing, revealed]);
    if (!isCurrent()) return;

    const near = fromRight ? screen.right : screen.left;
    const far = fromRight ? screen.left : screen.right;
    const leaf = this.#leaf;
    screen.copyCanvas(leaf.front, near);
    screen.drawBitmap(leaf.back, landingBitmap);
    screen.drawBitmap(near, revealedBitmap);
    if (durationMs > 0 && !screen.reducedMotion()) {
      const finished = await leaf.play(fromRight, durationMs, isCurrent);
      if (!finished) return;
    }
    screen.copyCanvas(far, leaf.back);
    leaf.hide();
  }
}
