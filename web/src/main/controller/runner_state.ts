// The cells the runner, the undo flow and the review handlers share, and how each reaches the
// settings and the log. The controller creates one of these for the life of the main page.

import type { WindowHandle } from "../../shared/commands";
import type { AppSettings } from "../../shared/settings";
import type { AddLog, Cell } from "./context";
import type { RunnerPorts } from "./ports";

export interface RunnerState {
  // The busy flag: a text run or an undo is in progress. Read and set synchronously, so two
  // presses that arrive together start one run.
  isProcessingRef: Cell<boolean>;
  // The same flag as displayed state.
  setIsProcessing: (busy: boolean) => void;
  // The completion streaming into the review window now, a popup run's or a restyle's.
  streamAbortRef: Cell<AbortController | null>;
  // The window whose capture, in the latest run, had to select the whole field.
  selectAllTargetRef: Cell<WindowHandle | null>;
  // The latest run's target and the white space cut from the ends of its selection, which a
  // review insert into that window puts back around the text.
  selectionMarginsRef: Cell<SelectionMargins | null>;
}

export interface SelectionMargins {
  target: WindowHandle;
  leading: string;
  trailing: string;
}

// The text that goes over a selection, between the white space that was cut from its ends.
export function withinMargins(text: string, margins: { leading?: string; trailing?: string } | null): string {
  return `${margins?.leading ?? ""}${text}${margins?.trailing ?? ""}`;
}

export interface RunnerDeps {
  ports: RunnerPorts;
  state: RunnerState;
  // The in-memory settings as the page shows them now.
  settings: () => AppSettings;
  addLog: AddLog;
  // Writes the lines a run holds back to the log at once (see activity_log's batcher).
  flushLog?: () => void;
}

export function newRunnerState(setIsProcessing: (busy: boolean) => void = () => undefined): RunnerState {
  return {
    isProcessingRef: { current: false },
    setIsProcessing,
    streamAbortRef: { current: null },
    selectAllTargetRef: { current: null },
    selectionMarginsRef: { current: null },
  };
}

export function setBusy(state: RunnerState, busy: boolean): void {
  state.isProcessingRef.current = busy;
  state.setIsProcessing(busy);
}

// Aborts whatever completion streams into the review window now.
export function abortReviewStream(state: RunnerState): void {
  const running = state.streamAbortRef.current;
  state.streamAbortRef.current = null;
  running?.abort();
}

export function messageOf(error: unknown): string {
  if (error instanceof Error) return error.message;
  return String(error);
}
