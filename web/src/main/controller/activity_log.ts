// The activity log: newest first, at most 50 entries, memory only.

import type { LogEntry, LogType } from "./context";

export const LogLimit = 50;

// Up to 7 base-36 characters.
export function newLogId(random: () => number = Math.random): string {
  return random().toString(36).slice(2, 9);
}

export function makeLogEntry(message: string, type: LogType = "info", at: Date = new Date()): LogEntry {
  return { id: newLogId(), time: at.toLocaleTimeString(), type, message };
}

// The entry in front, and the 49 newest of the old ones behind it.
export function withEntry(log: readonly LogEntry[], entry: LogEntry): LogEntry[] {
  return [entry, ...log.slice(0, LogLimit - 1)];
}
