// The controller's two voice operations as plain functions over their ports: the trigger notes
// the window in front and opens the dialog; a transcript is pasted into the noted window.

import { invoke, isInShell } from "../../shared/bridge";
import type { WindowHandle } from "../../shared/commands";
import type { AddLog } from "../controller/context";

export interface VoiceFlowPorts {
  addLog: AddLog;
  captureWindow: () => Promise<WindowHandle>;
  // Opens the dialog for this window, or closes it (null).
  openFor: (hwnd: WindowHandle | null) => void;
  // The paste command's error text, or null when it pasted.
  paste: (hwnd: WindowHandle, text: string) => Promise<string | null>;
}

export async function voiceTrigger(ports: VoiceFlowPorts): Promise<void> {
  const hwnd = await ports.captureWindow();
  ports.openFor(hwnd);
  ports.addLog(`Voice Input Mode triggered for window ${hwnd}`, "hotkey");
}

export async function voiceSuccess(ports: VoiceFlowPorts, text: string, hwnd: WindowHandle): Promise<void> {
  ports.openFor(null);
  ports.addLog(`Voice Transcribed: "${text}"`, "success");
  ports.addLog(`Pasting transcribed text to window ${hwnd}...`, "info");
  const failure = await ports.paste(hwnd, text);
  // A paste that failed says why, never that it pasted.
  if (failure !== null) ports.addLog(failure, "error");
  else ports.addLog("Pasted Voice STT text into target app!", "success");
}

// The paste with combination "auto" and an undo record that restores nothing ("voice").
export async function pasteTranscript(hwnd: WindowHandle, text: string): Promise<string | null> {
  if (!isInShell()) return null;
  try {
    await invoke("write_and_paste_to_app", {
      targetHwnd: hwnd,
      text,
      pasteCombo: "auto",
      undoOriginal: "",
      undoMode: "voice",
    });
    return null;
  } catch (error) {
    return error instanceof Error ? error.message : String(error);
  }
}
