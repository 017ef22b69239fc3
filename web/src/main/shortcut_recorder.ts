// The recorder of a new hotkey: while a row records, the global hotkeys are released so the
// combination reaches this window, and every key press goes to the recorder. Every way out of a
// recording (a saved combination, Escape, another row, the window losing focus or being hidden,
// the Shortcuts page left) takes them back, so the user is never left without hotkeys.
import { useEffect, useRef } from "preact/hooks";
import { suspendShortcuts } from "../shared/commands";
import type { AddLog, Setter, ShortcutKey } from "./controller/context";
import { isAltGraphKey, isWindowsKeyCode, recorderStep } from "./shortcut_keys";

export interface RecorderPorts {
  recordingShortcut: ShortcutKey | null;
  setRecordingShortcut: Setter<ShortcutKey | null>;
  updateShortcut: (key: ShortcutKey, combo: string) => void;
  addLog: AddLog;
  // The window whose key presses are recorded; the page's own by default.
  target?: Window;
  suspend?: (suspended: boolean) => Promise<void>;
}

export function useShortcutRecorder(ports: RecorderPorts): void {
  const latest = useRef(ports);
  latest.current = ports;
  const { recordingShortcut } = ports;

  useEffect(() => {
    if (recordingShortcut === null) return;
    const row = recordingShortcut;
    const target = latest.current.target ?? window;
    const suspend = latest.current.suspend ?? suspendShortcuts;
    void suspend(true);

    // Every way out resumes the hotkeys at once, in the event that ends the recording: an
    // effect's clean-up waits for the next frame, which a hidden window does not draw.
    let recording = true;
    // The Windows keys held now, by their codes.
    const windowsKeys = new Set<string>();
    // The AltGr keys held now, by their codes: WebKitGTK reports no modifier state for them.
    const altGraphKeys = new Set<string>();
    const finish = () => {
      if (!recording) return false;
      recording = false;
      target.removeEventListener("keydown", onKeyDown, true);
      target.removeEventListener("keyup", onKeyUp, true);
      target.removeEventListener("blur", stopUnfinished);
      target.document.removeEventListener("visibilitychange", onVisibility);
      void suspend(false);
      return true;
    };
    const onKeyDown = (event: KeyboardEvent) => {
      event.preventDefault();
      event.stopPropagation();
      const { addLog, setRecordingShortcut, updateShortcut } = latest.current;
      if (isWindowsKeyCode(event.code)) windowsKeys.add(event.code);
      if (isAltGraphKey(event.key)) altGraphKeys.add(event.code);
      const step = recorderStep({
        key: event.key,
        code: event.code,
        ctrlKey: event.ctrlKey,
        altKey: event.altKey,
        shiftKey: event.shiftKey,
        metaKey: event.metaKey || windowsKeys.size > 0,
        altGraphCode: isAltGraphKey(event.key) ? null : ([...altGraphKeys][0] ?? null),
      });
      if (step.kind === "cancel") {
        finish();
        setRecordingShortcut(null);
        addLog("Cancelled hotkey recording", "info");
      } else if (step.kind === "refuse") {
        addLog(step.message, "error");
      } else if (step.kind === "save") {
        // The resume goes out before the hotkey binder sends the new set.
        finish();
        updateShortcut(row, step.combo);
        setRecordingShortcut(null);
      }
    };
    const onKeyUp = (event: KeyboardEvent) => {
      windowsKeys.delete(event.code);
      altGraphKeys.delete(event.code);
    };
    const stopUnfinished = () => {
      if (!finish()) return;
      latest.current.setRecordingShortcut(null);
      latest.current.addLog("Cancelled hotkey recording", "info");
    };
    const onVisibility = () => {
      if (target.document.visibilityState === "hidden") stopUnfinished();
    };
    target.addEventListener("keydown", onKeyDown, true);
    target.addEventListener("keyup", onKeyUp, true);
    target.addEventListener("blur", stopUnfinished);
    target.document.addEventListener("visibilitychange", onVisibility);
    return () => {
      finish();
    };
  }, [recordingShortcut]);
}
