// What the status pill shows, driven by the overlay events the back end sends: the phase, the
// running clock and the fade-out after an outcome. The clock and the delays come in as a port so
// that the behaviour can be followed without a page.

export type OverlayTone = "brand" | "done" | "error" | "notice";
export type OverlayGlyph = "spinner" | "check" | "cross" | "info";

export interface OverlayView {
  visible: boolean;
  phase: string;
  noticeLabel: string;
  // Seconds.
  elapsed: number;
}

export interface OverlayClock {
  now(): number;
  // Each answers how to cancel what it started.
  every(ms: number, tick: () => void): () => void;
  after(ms: number, done: () => void): () => void;
}

export const PhaseLabels: Readonly<Record<string, string>> = {
  reading: "Reading",
  translate: "Translating",
  refine: "Refining",
  voice: "Transcribing",
  pasting: "Pasting",
  undo: "Undoing",
  done: "Done",
  error: "Failed",
};

// How long each outcome stays before the pill fades; each fade (150 ms) ends before the back end
// hides the window (300, 1100 and 1500 ms after the event).
export const FadeOutDelays = { done: 130, error: 900, notice: 1300 } as const;

export const ClockTickMs = 60;

export function phaseLabel(phase: string, noticeLabel: string): string {
  if (phase === "notice") return noticeLabel;
  const own = PhaseLabels[phase];
  if (own !== undefined) return own;
  const first = String.fromCodePoint(phase.codePointAt(0) ?? 0);
  return phase === "" ? "" : first.toUpperCase() + phase.slice(first.length);
}

export function overlayTone(phase: string): OverlayTone {
  if (phase === "done" || phase === "error" || phase === "notice") return phase;
  return "brand";
}

export function overlayGlyph(phase: string): OverlayGlyph {
  switch (phase) {
    case "done":
      return "check";
    case "error":
      return "cross";
    case "notice":
      return "info";
    default:
      return "spinner";
  }
}

export function formatElapsed(seconds: number): string {
  return `${seconds.toFixed(1)}s`;
}

// The event payloads are texts; anything else counts as missing.
function text(payload: unknown): string {
  return typeof payload === "string" ? payload : "";
}

export class OverlayModel {
  private state: OverlayView = { visible: false, phase: "reading", noticeLabel: "", elapsed: 0 };
  private stopTick: (() => void) | null = null;
  private cancelHide: (() => void) | null = null;

  constructor(
    private readonly clock: OverlayClock,
    private readonly onChange: (view: OverlayView) => void = () => undefined,
  ) {}

  get view(): OverlayView {
    return this.state;
  }

  start(mode: unknown): void {
    const requested = text(mode) || "translate";
    this.dropPendingHide();
    this.startClock();
    this.update({ phase: requested === "voice" || requested === "undo" ? requested : "reading", visible: true });
  }

  phase(phase: unknown): void {
    const next = text(phase);
    if (next) this.update({ phase: next });
  }

  done(): void {
    this.end("done", FadeOutDelays.done);
  }

  error(): void {
    this.end("error", FadeOutDelays.error);
  }

  notice(label: unknown): void {
    this.state = { ...this.state, noticeLabel: text(label) };
    this.end("notice", FadeOutDelays.notice);
  }

  stop(): void {
    this.stopClock();
    this.dropPendingHide();
    this.update({ visible: false });
  }

  dispose(): void {
    this.stopClock();
    this.dropPendingHide();
  }

  private end(phase: string, fadeAfterMs: number): void {
    this.stopClock();
    this.dropPendingHide();
    this.update({ phase });
    this.cancelHide = this.clock.after(fadeAfterMs, () => {
      this.cancelHide = null;
      this.update({ visible: false });
    });
  }

  // A start while the clock runs changes nothing: it goes on from its first start.
  private startClock(): void {
    if (this.stopTick) return;
    const startedAt = this.clock.now();
    this.state = { ...this.state, elapsed: 0 };
    this.stopTick = this.clock.every(ClockTickMs, () => {
      this.update({ elapsed: (this.clock.now() - startedAt) / 1000 });
    });
  }

  // The elapsed time keeps its last value, so an outcome shows the run's frozen time.
  private stopClock(): void {
    this.stopTick?.();
    this.stopTick = null;
  }

  private dropPendingHide(): void {
    this.cancelHide?.();
    this.cancelHide = null;
  }

  private update(change: Partial<OverlayView>): void {
    this.state = { ...this.state, ...change };
    this.onChange(this.state);
  }
}

export const browserClock: OverlayClock = {
  now: () => performance.now(),
  every: (ms, tick) => {
    const id = setInterval(tick, ms);
    return () => clearInterval(id);
  },
  after: (ms, done) => {
    const id = setTimeout(done, ms);
    return () => clearTimeout(id);
  },
};
