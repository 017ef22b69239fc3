// The activity log as a plain list, newest first, until the Dashboard shows it.
import type { LogEntry } from "./controller/context";

export function ActivityLog({ entries, elapsedSeconds, busy }: { entries: LogEntry[]; elapsedSeconds: number; busy: boolean }) {
  return (
    <section class="activity" aria-label="Activity">
      <p id="busy-state" class="busy-state" data-busy={busy ? "yes" : "no"}>
        {busy ? `Working ${elapsedSeconds.toFixed(1)}s` : "Ready"}
      </p>
      <ol id="activity-log" class="activity-log">
        {entries.map((entry) => (
          <li key={entry.id} data-id={entry.id} data-type={entry.type}>
            <time>{entry.time}</time> <span class="message">{entry.message}</span>
          </li>
        ))}
      </ol>
    </section>
  );
}
