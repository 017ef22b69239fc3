// Sizes and shows the popup for what it now holds: the page lays the content out, measures it and
// asks the back end (present_review_window) to size, place, show and focus the window.

// While a result streams in, its final length is unknown: the window takes a fixed, roomy height
// instead of growing with every chunk.
export const StreamingContentHeight = 292;

// The presentation waits this long at most for the web fonts, which change the text's height.
export const FontWaitMs = 120;

export interface PresentPorts {
  // Resolves when the document's fonts have loaded; null when they have or cannot be observed.
  fontsLoading(): Promise<unknown> | null;
  wait(ms: number): Promise<void>;
  // The laid-out height of the measured element in CSS pixels, or null when it cannot be taken.
  measure(): number | null;
  present(contentHeight: number): Promise<unknown>;
}

// What a presentation run was started for.
export interface PresentedState {
  payload: unknown;
  streaming: boolean;
}

// The page starts a run from an effect, which runs only after the next frame; by then the review
// may have moved on: a newer payload, the end of the stream, or Enter, C or Escape, which finished
// it and closed the window. A run started for an earlier state must not present: after a close it
// would show and focus the popup again, empty, while the focus was on its way back to the target.
export function presentationOutdated(started: PresentedState, now: PresentedState): boolean {
  return now.payload !== started.payload || now.streaming !== started.streaming;
}

// One presentation run; isStale tells it that the payload or the streaming state changed while it
// waited, and then only the newer run presents.
export async function presentReviewHeight(
  streaming: boolean,
  isStale: () => boolean,
  ports: PresentPorts,
): Promise<void> {
  const loading = ports.fontsLoading();
  if (loading) await Promise.race([loading.catch(() => undefined), ports.wait(FontWaitMs)]);
  if (isStale()) return;
  const measured = streaming ? StreamingContentHeight : ports.measure();
  const contentHeight = measured === null || !Number.isFinite(measured) ? 0 : Math.ceil(measured);
  // Not awaited: a failed presentation is neither reported nor retried; the window stays as it was.
  void ports.present(contentHeight).catch(() => undefined);
}
