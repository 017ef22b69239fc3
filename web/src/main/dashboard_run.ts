// The Dashboard's run buttons: a three-second countdown, so the user can switch to another app
// and select text before the run starts.
import type { PipelineKind } from "./controller/context";

export const CountdownSeconds = 3;
// How often the countdown looks at the clock.
export const TickMs = 200;

// Whole seconds still to wait, counted up: 3 right after the click, 0 once the deadline passed.
export function secondsLeft(deadline: number, now: number): number {
  return Math.max(0, Math.ceil((deadline - now) / 1000));
}

export interface Countdown {
  action: PipelineKind;
  left: number;
}

export function runButtonLabel(action: PipelineKind, countdown: Countdown | null, isProcessing: boolean): string {
  if (isProcessing) return "Working…";
  if (countdown?.action === action) return `Switch to your app… ${countdown.left}`;
  return `Run in ${CountdownSeconds}s`;
}

export function runButtonDisabled(action: PipelineKind, countdown: Countdown | null, isProcessing: boolean): boolean {
  return isProcessing || (countdown !== null && countdown.action !== action);
}
