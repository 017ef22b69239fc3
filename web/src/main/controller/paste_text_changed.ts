// The back end's word that a paste had to change the text it was given: a terminal gets one line
// of plain text (a line break there is Enter, and other control characters are keys or terminal
// commands), any other program the text without NUL (a GTK editor pastes only what comes before
// the first one). The runner, the review popup's insert and voice input all paste through the
// same command, so the activity log hears of it here once for all three.

import type { AddLog } from "./context";

export const PasteTextChangedEvent = "paste-text-changed";

function count(value: unknown): number {
  return typeof value === "number" && Number.isInteger(value) && value > 0 ? value : 0;
}

function counted(n: number, one: string, many: string): string {
  return `${n} ${n === 1 ? one : many}`;
}

// The activity-log line for the event's payload; null for a payload that names no change.
export function pasteTextChangedLine(payload: unknown): string | null {
  if (typeof payload !== "object" || payload === null) return null;
  const fields = payload as Record<string, unknown>;
  if (fields["reason"] === "terminal") {
    const lineBreaks = count(fields["lineBreaks"]);
    const tabs = count(fields["tabs"]);
    const removed = count(fields["removed"]);
    const changes = [
      lineBreaks > 0 ? counted(lineBreaks, "line break became a space", "line breaks became spaces") : "",
      tabs > 0 ? counted(tabs, "tab became a space", "tabs became spaces") : "",
      removed > 0 ? counted(removed, "control character was removed", "control characters were removed") : "",
    ].filter((change) => change !== "");
    if (changes.length === 0) return null;
    return `Pasted into the terminal as one line of plain text, so nothing runs before you press Enter: ${changes.join(", ")}`;
  }
  if (fields["reason"] === "nul") {
    const removed = count(fields["removed"]);
    if (removed === 0) return null;
    return `Removed ${counted(removed, "NUL character", "NUL characters")} from the pasted text`;
  }
  return null;
}

export function logPasteTextChanged(addLog: AddLog, payload: unknown): void {
  const line = pasteTextChangedLine(payload);
  if (line !== null) addLog(line, "info");
}
