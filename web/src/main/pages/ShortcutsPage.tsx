import { Eye, Mic, RotateCcw, Sparkles, Zap, type LucideIcon } from "lucide-preact";
import { useEffect, useRef } from "preact/hooks";
import { DefaultShortcuts } from "../../shared/settings";
import { Card, Glyph } from "../components/Card";
import type { MainContext, ShortcutKey } from "../controller/context";

const ShortcutRows: { key: ShortcutKey; title: string; description: string; icon: LucideIcon }[] = [
  {
    key: "translateReplace",
    title: "Translate & replace",
    description: "Copies your selection, translates it and pastes the result over it.",
    icon: Zap,
  },
  {
    key: "popupReview",
    title: "Popup review",
    description: "Shows the translation next to your cursor before anything is pasted.",
    icon: Eye,
  },
  {
    key: "refineReplace",
    title: "Refine & replace",
    description: "Fixes grammar and clarity without changing the language.",
    icon: Sparkles,
  },
  {
    key: "voiceInput",
    title: "Voice input",
    description: "Records your microphone and types the transcript into the app.",
    icon: Mic,
  },
  {
    key: "undoReplace",
    title: "Undo replace",
    description:
      "Puts back the text the last replace overwrote, if it is still untouched; otherwise copies it to the clipboard.",
    icon: RotateCcw,
  },
];

export const UndoExpiryChoices = [1, 5, 10, 30, 60] as const;

// A stored expiry that is none of the choices is listed as it is, so the drop-down never claims
// a value the undo does not use.
export function undoExpiryOptions(stored: number): number[] {
  const choices: number[] = [...UndoExpiryChoices];
  if (Number.isFinite(stored) && !choices.includes(stored)) choices.push(stored);
  return choices.sort((a, b) => a - b);
}

// The members of the main window's context this page uses.
export type ShortcutsContext = Pick<
  MainContext,
  | "settings"
  | "debugLogs"
  | "addLog"
  | "recordingShortcut"
  | "setRecordingShortcut"
  | "updateSettings"
>;

export function ShortcutsPage({ ctx }: { ctx: ShortcutsContext }) {
  const { settings, recordingShortcut } = ctx;
  const setRecording = useRef(ctx.setRecordingShortcut);
  setRecording.current = ctx.setRecordingShortcut;

  // Leaving the page ends a recording, so the global hotkeys never stay released behind the
  // user's back.
  useEffect(() => () => setRecording.current(null), []);

  const resetAll = () => {
    ctx.updateSettings({ shortcuts: { ...DefaultShortcuts } });
    ctx.addLog("Reset all shortcuts to defaults", "info");
  };

  // The last refusal of the running recording, so the reason shows beside the row too.
  const lastEntry = ctx.debugLogs[0];
  const refusal =
    recordingShortcut !== null && lastEntry?.type === "error" && /global hotkey/.test(lastEntry.message)
      ? lastEntry.message
      : null;

  const expiry = settings.undoExpiryMinutes;
  return (
    <div class="grid" id="shortcuts-page">
      <Card
        className="span-8"
        title="Global hotkeys"
        sub="Click a shortcut, then press the new combination. It needs Ctrl, Alt or Super. Esc cancels."
      >
        <div class="list">
          {ShortcutRows.map((row) => {
            const Icon = row.icon;
            const combo = settings.shortcuts[row.key] || DefaultShortcuts[row.key];
            const recording = recordingShortcut === row.key;
            return (
              <div class="list-row" key={row.key} data-shortcut={row.key}>
                <Glyph>
                  <Icon size={18} />
                </Glyph>
                <div class="grow">
                  <div class="setting-title">{row.title}</div>
                  <div class="setting-desc">{row.description}</div>
                  {row.key === "undoReplace" && (
                    <div class="row small muted" style={{ marginTop: "6px" }}>
                      <span>Available for</span>
                      <select
                        class="select select-natural small"
                        id="undo-expiry"
                        aria-label="Undo available for"
                        value={String(expiry)}
                        onChange={(event) =>
                          ctx.updateSettings({ undoExpiryMinutes: Number(event.currentTarget.value) })
                        }
                      >
                        {undoExpiryOptions(expiry).map((minutes) => (
                          <option key={minutes} value={String(minutes)}>
                            {minutes} min
                          </option>
                        ))}
                      </select>
                      <span>after a replace</span>
                    </div>
                  )}
                  {recording && refusal && (
                    <div class="field-error" role="alert" style={{ marginTop: "6px" }}>
                      {refusal}
                    </div>
                  )}
                </div>
                <button
                  type="button"
                  class="kbd kbd-button"
                  data-recording={recording ? "true" : "false"}
                  aria-label={`${row.title} shortcut: ${combo}. Click to change.`}
                  onClick={() => ctx.setRecordingShortcut(recording ? null : row.key)}
                >
                  {recording ? "Press keys…" : combo}
                </button>
              </div>
            );
          })}
        </div>
      </Card>
      <div class="span-8 end">
        <button type="button" class="btn" id="reset-shortcuts" onClick={resetAll}>
          <RotateCcw size={14} aria-hidden="true" /> Reset to defaults
        </button>
      </div>
    </div>
  );
}
