// The Dashboard's run buttons: a three-second countdown, so the user can switch to another app
// and select text before the run starts.
import type { PipelineKind } from "./controller/context";

export const CountdownSeconds = 3;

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
