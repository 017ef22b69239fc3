// One small asynchronous function per back-end command the pages use. Each does nothing outside
// the shell and answers a fixed neutral value, so every page also loads in a plain browser; inside
// the shell a failed call answers the same neutral value, so callers never catch. Only the
// selection capture keeps the failure's text, and the two review-stream senders pass a failure on.

import { emit, invoke, isInShell } from "./bridge";
import { callCommand } from "./store";

export type WindowHandle = number;
export type RequestMode = "translate" | "refine" | "voice";
export type TrayState = "recording" | "busy" | "idle";

export interface CapturedSelection {
  text: string;
  selectedAll: boolean;
  // The white space the back end cut from the ends of an editor's selection: the result goes
  // back between them, so that it replaces the selection without joining lines. Empty for a
  // terminal.
  leading?: string;
  trailing?: string;
  error?: string;
}

export interface UndoRecord {
  original: string;
  mode: RequestMode;
}

export interface UndoResult {
  status: string;
  reason: string;
  mode: string;
}

export interface ReviewPayload {
  source: string;
  result: string;
  mode: RequestMode;
  targetHwnd: WindowHandle;
  elapsedMs: number;
  streaming?: boolean;
}

// Members whose value is absent are left out, never sent as null.
function defined(args: Record<string, unknown>): Record<string, unknown> {
  const out: Record<string, unknown> = {};
  for (const [key, value] of Object.entries(args)) if (value !== undefined) out[key] = value;
  return out;
}

export async function captureForegroundWindow(): Promise<WindowHandle> {
  return (await callCommand<WindowHandle>("capture_foreground_hwnd")) ?? 0;
}

export async function requestSelection(selectAllIfEmpty = false): Promise<CapturedSelection> {
  if (!isInShell()) return { text: "", selectedAll: false };
  try {
    const answer = await invoke<{ text?: unknown; selectedAll?: unknown; leading?: unknown; trailing?: unknown }>(
      "capture_selected_text_from_app",
      { selectAllIfEmpty },
    );
    return {
      text: typeof answer?.text === "string" ? answer.text : "",
      selectedAll: answer?.selectedAll === true,
      leading: typeof answer?.leading === "string" ? answer.leading : "",
      trailing: typeof answer?.trailing === "string" ? answer.trailing : "",
    };
  } catch (error) {
    return { text: "", selectedAll: false, error: String(error) };
  }
}

export async function pasteIntoApp(
  targetHwnd: WindowHandle,
  text: string,
  pasteCombo: string,
  undo?: UndoRecord,
  eraseInTerminal?: boolean,
  selectAllFirst?: boolean,
): Promise<void> {
  if (!isInShell()) return;
  await callCommand(
    "write_and_paste_to_app",
    defined({
      targetHwnd,
      text,
      pasteCombo,
      undoOriginal: undo?.original,
      undoMode: undo?.mode,
      eraseInTerminal,
      selectAllFirst,
    }),
  );
}

export function requestUndo(expiryMinutes: number): Promise<UndoResult | null> {
  return callCommand<UndoResult>("undo_last_replace", { expiryMinutes });
}

export async function isOwnWindowCheck(hwnd: WindowHandle): Promise<boolean> {
  return (await callCommand<boolean>("is_own_window", { hwndVal: hwnd })) ?? false;
}

export async function detectPasteTarget(hwnd: WindowHandle): Promise<string> {
  if (!isInShell()) return "ctrl_v:browser";
  const answer = await callCommand<string>("detect_terminal_target", { targetHwnd: hwnd });
  return typeof answer === "string" && answer !== "" ? answer : "ctrl_v:unknown";
}

// Empty refine, voice and undo texts are left out so the back end keeps its own default for them.
export function sendShortcutSet(
  translate: string,
  popup: string,
  refine: string,
  voice: string,
  undo: string,
): Promise<string | null> {
  return callCommand<string>(
    "update_native_shortcuts",
    defined({
      translateShortcut: translate,
      popupShortcut: popup,
      refineShortcut: refine || undefined,
      voiceShortcut: voice || undefined,
      undoShortcut: undo || undefined,
    }),
  );
}

async function fireAndForget(name: string, args?: object): Promise<void> {
  if (!isInShell()) return;
  await callCommand(name, args);
}

export function suspendShortcuts(suspended: boolean): Promise<void> {
  return fireAndForget("set_shortcuts_suspended", { suspended });
}

export async function setStartAtLogin(enabled: boolean): Promise<void> {
  if (!isInShell()) return;
  try {
    const binding = await import("./autostart");
    await (enabled ? binding.enableAutostart() : binding.disableAutostart());
  } catch (error) {
    console.warn(`start at log-in could not be changed: ${String(error)}`);
  }
}

export function setTrayIconState(state: TrayState): Promise<void> {
  return fireAndForget("set_tray_state", { state });
}

export function hideMainToTray(): Promise<void> {
  return fireAndForget("hide_main_window");
}

export function showStatusOverlay(mode: string = "translate"): Promise<void> {
  return fireAndForget("show_overlay_window", { mode });
}

export function setOverlayPhase(phase: string): Promise<void> {
  return fireAndForget("update_overlay_phase", { phase });
}

export function hideStatusOverlay(status: string = "abort", label?: string): Promise<void> {
  return fireAndForget("hide_overlay_window", defined({ status, label }));
}

export function openReview(payload: ReviewPayload): Promise<void> {
  return fireAndForget("show_review_window", {
    source: payload.source,
    result: payload.result,
    mode: payload.mode,
    targetHwnd: payload.targetHwnd,
    elapsedMs: payload.elapsedMs,
    streaming: payload.streaming === true,
  });
}

// No restoreHwnd: closing from here gives the focus to no one in particular.
export function closeReview(): Promise<void> {
  return fireAndForget("close_review_window");
}

export function copyToClipboard(text: string): Promise<void> {
  return fireAndForget("write_clipboard_text", { text });
}

// The page-to-page review stream: a failure to broadcast reaches the caller.
export async function emitReviewStream(textSoFar: string): Promise<void> {
  if (!isInShell()) return;
  await emit("review-stream", textSoFar);
}

export async function emitReviewStreamEnd(text: string, elapsedMs: number): Promise<void> {
  if (!isInShell()) return;
  await emit("review-stream-end", { text, elapsedMs });
}
