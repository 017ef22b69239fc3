// The undo hotkey: ask the back end to undo the last replacement, and tell the user what came of
// it as a notice on the pill and a line in the activity log. Shares the runner's busy flag.

import type { UndoResult } from "../../shared/commands";
import type { LogType } from "./context";
import { messageOf, setBusy, type RunnerDeps } from "./runner_state";

export interface UndoDescription {
  label: string;
  log: string;
  type: LogType;
}

const Explanations: Readonly<Record<string, string>> = {
  "window-closed": "the target window was closed",
  terminal: "terminals have no keyboard selection",
  "too-long": "the text is too long to select safely",
  changed: "the text was changed after the replace",
};

function explanationOf(reason: string | null | undefined): string {
  return (reason != null && Object.hasOwn(Explanations, reason) ? Explanations[reason] : undefined) ??
    "it could not be verified";
}

export function describeUndoResult(result: UndoResult | null | undefined): UndoDescription {
  if (!result) return { label: "Undo failed", log: "Undo failed — native call returned nothing", type: "error" };
  const voice = result.mode === "voice";
  switch (result.status) {
    case "undone":
      return { label: "Undone", log: "Undo: original text restored", type: "success" };
    case "empty":
      return { label: "Nothing to undo", log: "Undo: nothing to undo", type: "info" };
    case "expired":
      return voice
        ? { label: "Undo expired", log: "Undo expired", type: "info" }
        : { label: "Expired · original copied", log: "Undo expired — original text is on the clipboard", type: "info" };
    default: {
      // "clipboard": the document was left as it is.
      const why = `Undo: left the document untouched because ${explanationOf(result.reason)}`;
      if (voice) return { label: "Can't undo here", log: why, type: "info" };
      return {
        label: result.reason === "changed" ? "Text changed · copied" : "Original copied",
        log: `${why} — original text is on the clipboard`,
        type: "info",
      };
    }
  }
}

export async function handleUndoHotkey(deps: RunnerDeps): Promise<void> {
  const { ports, state, addLog } = deps;
  if (state.isProcessingRef.current) {
    addLog("Undo ignored — a replace is still running", "info");
    return;
  }
  setBusy(state, true);
  try {
    await ports.showStatusOverlay("undo");
    try {
      const minutes = deps.settings().undoExpiryMinutes || 10;
      const result = await ports.requestUndo(minutes);
      const description = describeUndoResult(result);
      addLog(description.log, description.type);
      await ports.hideStatusOverlay("notice", description.label);
    } catch (error) {
      addLog(`Undo failed: ${messageOf(error)}`, "error");
      await ports.hideStatusOverlay("error").catch(() => undefined);
    }
  } finally {
    deps.flushLog?.();
    setBusy(state, false);
  }
}
