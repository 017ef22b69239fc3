// Carries out the review popup's state changes and what they send: the window is closed (and the
// focus handed back) before "review-action" goes to the main window, so no frame of the popup
// lingers while the main window pastes. The shell is reached through ports, so this runs the same
// against the real bridge and in tests.
import {
  commandForKey,
  finishReview,
  initialReviewState,
  onRestyleFailed,
  onShow,
  onStream,
  onStreamEnd,
  requestRestyle,
  setEditing,
  setText,
  type KeyPress,
  type ReviewActionKind,
  type ReviewState,
  type RewriteStyle,
} from "./review_state";

export interface ReviewPorts {
  // The stored highlightChanges setting, read at the moment a review arrives.
  highlightSetting(): unknown;
  // close_review_window; rejects when the command fails.
  closeWindow(restoreHwnd: number): Promise<unknown>;
  emit(event: string, payload: unknown): Promise<unknown>;
  // Runs `run` once after about a frame; answers a function that cancels it.
  nextFrame(run: () => void): () => void;
}

export class ReviewController {
  private current: ReviewState = initialReviewState;
  // While set, a streamed text waits for the next frame to reach the view (see stream()).
  private cancelStreamedView: (() => void) | null = null;
  private streamedViewBehind = false;

  constructor(
    private readonly ports: ReviewPorts,
    private readonly onChange: (state: ReviewState) => void = () => undefined,
  ) {}

  get state(): ReviewState {
    return this.current;
  }

  show(event: unknown): void {
    if (typeof event !== "object" || event === null) return;
    let highlight: unknown = true;
    try {
      highlight = this.ports.highlightSetting();
    } catch {
      // unreadable settings: the default, highlighting on
    }
    this.set(onShow(this.current, event, highlight));
  }

  // Streamed texts can come faster than the window lays out a long result, and each replaces the
  // last. The state takes every one at once; the view is told of one at once and then of the
  // newest about once a frame, so the first words show without delay and a flood of them does not
  // keep the page from the user's keys.
  stream(event: unknown): void {
    this.current = onStream(this.current, event);
    if (this.cancelStreamedView) {
      this.streamedViewBehind = true;
      return;
    }
    this.onChange(this.current);
    this.holdStreamedView();
  }

  private holdStreamedView(): void {
    this.cancelStreamedView = this.ports.nextFrame(() => {
      this.cancelStreamedView = null;
      if (!this.streamedViewBehind) return;
      this.streamedViewBehind = false;
      this.onChange(this.current);
      this.holdStreamedView();
    });
  }

  streamEnd(event: unknown): void {
    this.set(onStreamEnd(this.current, event));
  }

  restyleFailed(event: unknown): void {
    this.set(onRestyleFailed(this.current, event));
  }

  restyle(style: RewriteStyle): void {
    const next = requestRestyle(this.current, style);
    if (!next) return;
    this.set(next.state);
    void this.ports.emit("review-restyle", next.request).catch(report("review-restyle"));
  }

  // Sends the action only once the window is closed; a failed close ends it there.
  async finish(action: ReviewActionKind): Promise<void> {
    const next = finishReview(this.current, action);
    if (!next) return;
    this.set(next.state);
    try {
      await this.ports.closeWindow(next.action.targetHwnd);
    } catch (error) {
      report("close_review_window")(error);
      return;
    }
    await this.ports.emit("review-action", next.action).catch(report("review-action"));
  }

  setEditing(editing: boolean): void {
    this.set(setEditing(this.current, editing));
  }

  edit(text: string): void {
    this.set(setText(this.current, text));
  }

  // Answers whether the key was taken, so that the page suppresses its default.
  key(press: KeyPress): boolean {
    const command = commandForKey(this.current, press);
    if (!command) return false;
    switch (command.kind) {
      case "leave-edit":
        this.setEditing(false);
        break;
      case "edit":
        this.setEditing(true);
        break;
      case "restyle":
        this.restyle(command.style);
        break;
      case "finish":
        void this.finish(command.action);
        break;
    }
    return true;
  }

  private set(state: ReviewState): void {
    if (state === this.current) return;
    this.current = state;
    this.cancelStreamedView?.();
    this.cancelStreamedView = null;
    this.streamedViewBehind = false;
    this.onChange(state);
  }
}

function report(what: string): (error: unknown) => void {
  return (error) => console.warn(`${what} failed: ${String(error)}`);
}
