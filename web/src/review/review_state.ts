// The review popup's state and every change to it, as plain functions of the old state: what the
// events from the back end and the main window do, what a key does, and what a rewrite or a
// closing action sends. The page component only holds this state and carries out the answers.

export type RewriteStyle = "formal" | "casual" | "shorter" | "retry";
export type ReviewActionKind = "insert" | "copy" | "dismiss";

// The review as "review-show" brings it; any member may be missing or of another type when the
// sender is not the program's own, so every read goes through the accessors below.
export interface ReviewPayload {
  source?: unknown;
  result?: unknown;
  mode?: unknown;
  targetHwnd?: unknown;
  elapsedMs?: unknown;
  streaming?: unknown;
}

export interface RestyleSnapshot {
  draft: string;
  style: RewriteStyle | null;
}

export interface ReviewState {
  // None: nothing is shown and keys are ignored.
  payload: ReviewPayload | null;
  text: string;
  streaming: boolean;
  elapsedMs: number;
  highlight: boolean;
  editing: boolean;
  activeStyle: RewriteStyle | null;
  optionError: string | null;
  snapshot: RestyleSnapshot | null;
}

export const initialReviewState: ReviewState = {
  payload: null,
  text: "",
  streaming: false,
  elapsedMs: 0,
  highlight: true,
  editing: false,
  activeStyle: null,
  optionError: null,
  snapshot: null,
};

export interface RewriteOption {
  style: RewriteStyle;
  label: string;
  key: string;
  tooltip: string;
}

function rewrite(style: RewriteStyle, label: string, key: string): RewriteOption {
  return { style, label, key, tooltip: `Rewrite: ${label.toLowerCase()}` };
}

// In the order of the buttons.
export const RewriteOptions: readonly RewriteOption[] = [
  rewrite("formal", "Formal", "1"),
  rewrite("casual", "Casual", "2"),
  rewrite("shorter", "Shorter", "3"),
  { style: "retry", label: "Retry", key: "4", tooltip: "Ask for another wording" },
];

export const RestyleFailedFallback = "That option did not work. Try again.";

const ReviewModeLabels: Readonly<Record<string, string>> = { translate: "Translate", refine: "Refine" };

// -- reading a payload ---------------------------------------------------------------------------

function textOr(value: unknown, fallback: string): string {
  return typeof value === "string" ? value : fallback;
}

function numberOr(value: unknown, fallback: number): number {
  return typeof value === "number" && Number.isFinite(value) ? value : fallback;
}

export function payloadSource(payload: ReviewPayload): string {
  return textOr(payload.source, "");
}

export function payloadMode(payload: ReviewPayload): string {
  return textOr(payload.mode, "translate");
}

export function payloadTarget(payload: ReviewPayload): number {
  return numberOr(payload.targetHwnd, 0);
}

function isPayload(value: unknown): value is ReviewPayload {
  return typeof value === "object" && value !== null && !Array.isArray(value);
}

// -- the header ----------------------------------------------------------------------------------

export function modeLabel(state: ReviewState): string {
  const mode = state.payload ? payloadMode(state.payload) : "translate";
  const label = ReviewModeLabels[mode] ?? mode;
  const option = RewriteOptions.find((o) => o.style === state.activeStyle);
  return option && option.style !== "retry" ? `${label} · ${option.label}` : label;
}

export function formatSeconds(elapsedMs: number): string {
  return `${(elapsedMs / 1000).toFixed(1)}s`;
}

export function editsLabel(changes: number): string {
  return `${changes} ${changes === 1 ? "edit" : "edits"}`;
}

// Whether the changed words are worked out and shown: never per streamed chunk, nor while the
// user edits.
export function wantsHighlight(state: ReviewState): boolean {
  return state.highlight && state.payload !== null && !state.streaming && !state.editing;
}

// -- events --------------------------------------------------------------------------------------

// "review-show": a new review starts over, whatever was shown before. highlightSetting is the
// stored highlightChanges setting read at this moment.
export function onShow(state: ReviewState, event: unknown, highlightSetting: unknown): ReviewState {
  if (!isPayload(event)) return state;
  return {
    payload: event,
    highlight: highlightSetting !== false,
    text: textOr(event.result, ""),
    elapsedMs: numberOr(event.elapsedMs, 0),
    streaming: event.streaming === true,
    editing: false,
    activeStyle: null,
    optionError: null,
    snapshot: null,
  };
}

// "review-stream": the whole text so far. It changes nothing else, also when it comes late.
export function onStream(state: ReviewState, event: unknown): ReviewState {
  return { ...state, text: textOr(event, "") };
}

// "review-stream-end": the final text and the time the request took.
export function onStreamEnd(state: ReviewState, event: unknown): ReviewState {
  if (!isPayload(event)) return state;
  const end = event as { text?: unknown; elapsedMs?: unknown };
  return { ...state, text: textOr(end.text, ""), elapsedMs: numberOr(end.elapsedMs, 0), streaming: false };
}

// "review-restyle-failed": the draft and style before the rewrite come back with the message.
export function onRestyleFailed(state: ReviewState, event: unknown): ReviewState {
  const message = typeof event === "string" && event !== "" ? event : RestyleFailedFallback;
  const restored = state.snapshot ? { text: state.snapshot.draft, activeStyle: state.snapshot.style } : {};
  return { ...state, ...restored, streaming: false, optionError: message };
}

// -- the user's decisions ------------------------------------------------------------------------

export interface RestyleRequest {
  style: RewriteStyle;
  source: string;
  mode: string;
}

// A rewrite starts again from the source; edits made before it survive only in the snapshot.
export function requestRestyle(
  state: ReviewState,
  style: RewriteStyle,
): { state: ReviewState; request: RestyleRequest } | null {
  if (!state.payload || state.streaming) return null;
  return {
    state: {
      ...state,
      snapshot: { draft: state.text, style: state.activeStyle },
      activeStyle: style,
      optionError: null,
      editing: false,
      text: "",
      streaming: true,
    },
    request: { style, source: payloadSource(state.payload), mode: payloadMode(state.payload) },
  };
}

export interface ReviewAction {
  action: ReviewActionKind;
  text: string;
  targetHwnd: number;
  source: string;
  mode: string;
}

// Insert, copy or dismiss: the popup empties at once; the caller closes the window and then sends
// the action. Text, style and message stay until the next review.
export function finishReview(
  state: ReviewState,
  action: ReviewActionKind,
): { state: ReviewState; action: ReviewAction } | null {
  if (!state.payload) return null;
  return {
    state: { ...state, payload: null, editing: false },
    action: {
      action,
      text: action === "dismiss" ? "" : state.text,
      targetHwnd: payloadTarget(state.payload),
      source: payloadSource(state.payload),
      mode: payloadMode(state.payload),
    },
  };
}

export type KeyCommand =
  | { kind: "leave-edit" }
  | { kind: "finish"; action: ReviewActionKind }
  | { kind: "restyle"; style: RewriteStyle }
  | { kind: "edit" };

export interface KeyPress {
  key: string;
  shiftKey: boolean;
}

// What a key does; null leaves it to the page (typing in the editor, for one). Only the key's
// character is compared: Ctrl+C copies like C, and Ctrl+Enter inserts like Enter.
export function commandForKey(state: ReviewState, press: KeyPress): KeyCommand | null {
  if (!state.payload) return null;
  if (press.key === "Escape") return state.editing ? { kind: "leave-edit" } : { kind: "finish", action: "dismiss" };
  if (state.streaming) return null;
  if (press.key === "Enter" && !press.shiftKey) return { kind: "finish", action: "insert" };
  if (state.editing) return null;
  const option = RewriteOptions.find((o) => o.key === press.key);
  if (option) return { kind: "restyle", style: option.style };
  if (press.key === "c" || press.key === "C") return { kind: "finish", action: "copy" };
  if (press.key === "e" || press.key === "E") return { kind: "edit" };
  return null;
}

export function setEditing(state: ReviewState, editing: boolean): ReviewState {
  return state.payload ? { ...state, editing } : state;
}

export function setText(state: ReviewState, text: string): ReviewState {
  return { ...state, text };
}
