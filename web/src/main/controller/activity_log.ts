// The activity log: newest first, at most 50 entries, memory only.

import type { LogEntry, LogType } from "./context";

export const LogLimit = 50;

// Up to 7 base-36 characters.
export function newLogId(random: () => number = Math.random): string {
  return random().toString(36).slice(2, 9);
}

// The time of day as toLocaleTimeString writes it. That builds a formatter from the locale's data
// on every call, 0.2 ms here, and a run writes a line between each two of its steps.
let timeOfDay: Intl.DateTimeFormat | undefined;

export function timeOfDayText(at: Date): string {
  timeOfDay ??= new Intl.DateTimeFormat(undefined, { hour: "numeric", minute: "numeric", second: "numeric" });
  return timeOfDay.format(at);
}

export function makeLogEntry(message: string, type: LogType = "info", at: Date = new Date()): LogEntry {
  return { id: newLogId(), time: timeOfDayText(at), type, message };
}

// The entry in front, and the 49 newest of the old ones behind it.
export function withEntry(log: readonly LogEntry[], entry: LogEntry): LogEntry[] {
  return [entry, ...log.slice(0, LogLimit - 1)];
}

// The entries, oldest first, in front of the log, as if each had been added in turn.
export function withEntries(log: readonly LogEntry[], entries: readonly LogEntry[]): LogEntry[] {
  return [...entries].reverse().concat(log).slice(0, LogLimit);
}

// A run writes its held lines while it waits on the window it copies from and pastes into, where
// the render costs it nothing; this is how long a line waits at most when a step in between takes
// long (a slow provider), so that the log still follows the run.
export const LogFlushDelayMs = 100;

export interface LogBatcher {
  add(entry: LogEntry): void;
  // Writes every held entry to the log now.
  flush(): void;
}

// While a run is in progress (`holding`), its lines are held and written to the log together:
// when the run flushes them, at the latest `LogFlushDelayMs` after the first, and when the run's
// steps are done. A log line renders the Dashboard, and a render between two steps of a run
// delays the next step by its whole time. Outside a run every
// line is written at once, behind whatever was held, so the order never changes.
export function logBatcher(
  write: (entries: LogEntry[]) => void,
  holding: () => boolean,
  schedule: (flush: () => void) => void = (flush) => void setTimeout(flush, LogFlushDelayMs),
): LogBatcher {
  let held: LogEntry[] = [];
  let scheduled = false;
  const flush = () => {
    if (held.length === 0) return;
    const entries = held;
    held = [];
    write(entries);
  };
  return {
    add(entry) {
      held.push(entry);
      if (!holding()) {
        flush();
        return;
      }
      if (scheduled) return;
      scheduled = true;
      schedule(() => {
        scheduled = false;
        flush();
      });
    },
    flush,
  };
}
