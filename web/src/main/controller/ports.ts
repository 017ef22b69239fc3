// What the runner, the undo flow and the review handlers need from the world, as one record of
// functions: the shell's commands, the page events, the provider client and a clock. The shell
// gives the real ones (shellPorts); tests give their own.

import { invoke, isInShell } from "../../shared/bridge";
import {
  captureForegroundWindow,
  closeReview,
  detectPasteTarget,
  emitReviewStream,
  emitReviewStreamEnd,
  hideStatusOverlay,
  isOwnWindowCheck,
  openReview,
  requestSelection,
  requestUndo,
  setOverlayPhase,
  showStatusOverlay,
  type CapturedSelection,
  type ReviewPayload,
  type UndoRecord,
  type UndoResult,
  type WindowHandle,
} from "../../shared/commands";
import { emit } from "../../shared/bridge";
import {
  resolveProviderConfig,
  runCompletion,
  type CompletionResult,
  type ProviderConfig,
  type StreamOptions,
} from "../../shared/completion";
import { loadSettings } from "../../shared/settings";

export interface PasteRequest {
  targetHwnd: WindowHandle;
  text: string;
  pasteCombo: string;
  undo?: UndoRecord;
  eraseInTerminal?: boolean;
  selectAllFirst?: boolean;
}

export interface RunnerPorts {
  showStatusOverlay(mode: string): Promise<void>;
  setOverlayPhase(phase: string): Promise<void>;
  hideStatusOverlay(status: string, label?: string): Promise<void>;
  captureForegroundWindow(): Promise<WindowHandle>;
  isOwnWindow(hwnd: WindowHandle): Promise<boolean>;
  requestSelection(selectAllIfEmpty: boolean): Promise<CapturedSelection>;
  readClipboardFallback(): Promise<string>;
  detectPasteTarget(hwnd: WindowHandle): Promise<string>;
  // null when the paste went through, else the command's error text.
  pasteIntoApp(request: PasteRequest): Promise<string | null>;
  // null when the text is on the clipboard, else the command's error text.
  copyToClipboard(text: string): Promise<string | null>;
  requestUndo(expiryMinutes: number): Promise<UndoResult | null>;
  openReview(payload: ReviewPayload): Promise<void>;
  closeReview(): Promise<void>;
  emitReviewStream(textSoFar: string): Promise<void>;
  emitReviewStreamEnd(text: string, elapsedMs: number): Promise<void>;
  emitRestyleFailed(message: string): Promise<void>;
  resolveProviderConfig(): Promise<ProviderConfig>;
  runCompletion(input: string, config: ProviderConfig, mode: string, stream?: StreamOptions): Promise<CompletionResult>;
  // Whether the stored settings ask for the terminal line to be replaced, read at this moment.
  storedTerminalReplace(): boolean;
  now(): number;
}

function errorText(error: unknown): string {
  return error instanceof Error ? error.message : String(error);
}

// A command whose failure the caller must know about: null on success, else its error text.
async function checkedCommand(name: string, args: Record<string, unknown>): Promise<string | null> {
  if (!isInShell()) return null;
  try {
    await invoke(name, args);
    return null;
  } catch (error) {
    return errorText(error) || "the command failed";
  }
}

// The clipboard's plain text, asked directly from the page outside the shell. Inside the shell
// the permission list refuses every clipboard call from the pages, so this answers the empty
// text there without a trip through the bridge that can only be refused; reading the clipboard
// is left to the capture command.
export async function readClipboardFallback(): Promise<string> {
  try {
    if (isInShell()) return "";
    const text = await globalThis.navigator?.clipboard?.readText?.();
    return typeof text === "string" ? text : "";
  } catch {
    return "";
  }
}

export function shellPorts(): RunnerPorts {
  return {
    showStatusOverlay,
    setOverlayPhase,
    hideStatusOverlay,
    captureForegroundWindow,
    isOwnWindow: isOwnWindowCheck,
    requestSelection,
    readClipboardFallback,
    detectPasteTarget,
    pasteIntoApp: (request) =>
      checkedCommand("write_and_paste_to_app", {
        targetHwnd: request.targetHwnd,
        text: request.text,
        pasteCombo: request.pasteCombo,
        ...(request.undo ? { undoOriginal: request.undo.original, undoMode: request.undo.mode } : {}),
        ...(request.eraseInTerminal !== undefined ? { eraseInTerminal: request.eraseInTerminal } : {}),
        ...(request.selectAllFirst !== undefined ? { selectAllFirst: request.selectAllFirst } : {}),
      }),
    copyToClipboard: (text) => checkedCommand("write_clipboard_text", { text }),
    requestUndo,
    openReview,
    closeReview,
    emitReviewStream,
    emitReviewStreamEnd,
    emitRestyleFailed: async (message) => {
      if (isInShell()) await emit("review-restyle-failed", message);
    },
    resolveProviderConfig,
    runCompletion,
    storedTerminalReplace: () => loadSettings().terminalReplace !== false,
    now: () => Date.now(),
  };
}
