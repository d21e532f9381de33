// The turn queue: steps asked for add up in a signed count and are played one
// spread at a time, the leaf animating each turn in two-page mode.
import type { Picture } from "./bitmap-cache";
import type { Leaf } from "./leaf";
import type { PagePair } from "./spread";

export const FULL_TURN_MS = 450;
/** Turns with more waiting behind them play at a third of the length. */
export const HURRIED_TURN_MS = FULL_TURN_MS / 3;

/** What the queue needs of the reader it belongs to. */
export interface TurnContext {
  readonly generation: number;
  readonly hasDocument: boolean;
  readonly spread: number;
  readonly spreadCount: number;
  readonly isSinglePage: boolean;
  readonly left: HTMLCanvasElement;
  readonly right: HTMLCanvasElement;
  /** spread += direction; the pages of the new spread. */
  advance(direction: 1 | -1): PagePair;
  picture(page: number): Promise<Picture>;
  syncPosition(): void;
  drawBitmap(canvas: HTMLCanvasElement, picture: Picture): void;
  copyCanvas(target: HTMLCanvasElement, source: HTMLCanvasElement): void;
  /** Asked at each turn, so a change of the system setting applies at once. */
  reducedMotion(): boolean;
  afterSettle(): void;
}

export function prefersReducedMotion(): boolean {
  return typeof matchMedia === "function" && matchMedia("(prefers-reduced-motion: reduce)").matches;
}

export class TurnQueue {
  readonly #reader: TurnContext;
  readonly #leaf: Leaf;
  #pendingSteps = 0;
  #animating = false;

  constructor(reader: TurnContext, leaf: Leaf) {
    this.#reader = reader;
    this.#leaf = leaf;
  }

  get animating(): boolean {
    return this.#animating;
  }

  get pendingSteps(): number {
    return this.#pendingSteps;
  }

  /** Queues ±1 unless the queued turns already end at the first or last spread. */
  queueStep(direction: 1 | -1): void {
    const reader = this.#reader;
    if (!reader.hasDocument) return;
    const target = reader.spread + this.#pendingSteps + direction;
    if (target < 0 || target >= reader.spreadCount) return;
    this.#pendingSteps += direction;
    if (!this.#animating) void this.run();
  }

  /** Called when the reader's generation changes: queued turns are dropped, the running one stops. */
  cancel(): void {
    this.#pendingSteps = 0;
    this.#animating = false;
    this.#leaf.hide();
  }

  async run(): Promise<void> {
    const reader = this.#reader;
    this.#animating = true;
    const gen = reader.generation;
    while (this.#pendingSteps !== 0 && gen === reader.generation) {
      const direction = this.#pendingSteps > 0 ? 1 : -1;
      this.#pendingSteps -= direction;
      const duration = this.#pendingSteps === 0 ? FULL_TURN_MS : HURRIED_TURN_MS;
      await this.turn(direction, duration, gen);
    }
    if (gen !== reader.generation) return;
    this.#animating = false;
    reader.afterSettle();
  }

  async turn(direction: 1 | -1, durationMs: number, gen: number): Promise<void> {
    const reader = this.#reader;
    const forward = direction > 0;
    const { left, right } = reader.advance(direction);
    const isCurrent = () => gen === reader.generation;

    if (reader.isSinglePage) {
      const picture = reader.picture(left);
      reader.syncPosition();
      const bitmap = await picture;
      if (isCurrent()) reader.drawBitmap(reader.left, bitmap);
      return;
    }

    // The landing page first: it is needed as soon as the leaf is on edge.
    const landing = reader.picture(forward ? left : right);
    const revealed = reader.picture(forward ? right : left);
    reader.syncPosition();
    const [landingBitmap, revealedBitmap] = await Promise.all([landing, revealed]);
    if (!isCurrent()) return;

    const near = forward ? reader.right : reader.left;
    const far = forward ? reader.left : reader.right;
    const leaf = this.#leaf;
    reader.copyCanvas(leaf.front, near);
    reader.drawBitmap(leaf.back, landingBitmap);
    reader.drawBitmap(near, revealedBitmap);
    if (durationMs > 0 && !reader.reducedMotion()) {
      const finished = await leaf.play(forward, durationMs, isCurrent);
      if (!finished) return;
    }
    reader.copyCanvas(far, leaf.back);
    leaf.hide();
  }
}
