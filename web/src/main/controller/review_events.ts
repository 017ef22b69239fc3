// The main page's answers to the review window: insert or copy the chosen text, stop a stream
// that is no longer wanted, and run the restyles whose text streams back into the window.

import type { RequestMode, WindowHandle } from "../../shared/commands";
import type { RequestStyle } from "../../shared/prompts";
import { latestTextSender } from "./latest_text_sender";
import { abortReviewStream, messageOf, withinMargins, type RunnerDeps } from "./runner_state";

export interface ReviewActionPayload {
  action: string;
  text: string;
  targetHwnd: WindowHandle;
  source: string;
  mode: RequestMode;
}

export interface ReviewRestylePayload {
  style: RequestStyle;
  source: string;
  mode: RequestMode;
}

export const DismissedLine = "Dismissed Popup Review — nothing was inserted";

function record(payload: unknown): Record<string, unknown> {
  return typeof payload === "object" && payload !== null ? (payload as Record<string, unknown>) : {};
}

function textOf(value: unknown, fallback = ""): string {
  return typeof value === "string" ? value : fallback;
}

function modeOf(value: unknown): RequestMode {
  return value === "refine" || value === "voice" ? value : "translate";
}

export function readReviewAction(payload: unknown): ReviewActionPayload {
  const fields = record(payload);
  const hwnd = fields["targetHwnd"];
  return {
    action: textOf(fields["action"]),
    text: textOf(fields["text"]),
    targetHwnd: typeof hwnd === "number" && Number.isFinite(hwnd) ? hwnd : 0,
    source: textOf(fields["source"]),
    mode: modeOf(fields["mode"]),
  };
}

export async function handleReviewAction(deps: RunnerDeps, payload: unknown): Promise<void> {
  const { ports, state, addLog } = deps;
  const { action, text, targetHwnd, source, mode } = readReviewAction(payload);
  if (action === "dismiss") abortReviewStream(state);
  try {
    if (action === "insert") {
      const margins = state.selectionMarginsRef.current;
      const around = margins?.target === targetHwnd ? margins : null;
      const failure = await ports.pasteIntoApp({
        targetHwnd,
        text: withinMargins(text, around),
        pasteCombo: "auto",
        undo: { original: withinMargins(source, around), mode },
        eraseInTerminal: ports.storedTerminalReplace(),
        selectAllFirst: targetHwnd === state.selectAllTargetRef.current,
      });
      if (failure !== null) addLog(`Popup Review insert failed: ${failure}`, "error");
      else addLog(`Inserted from Popup Review: '${text}'`, "success");
    } else if (action === "copy") {
      const failure = await ports.copyToClipboard(text);
      if (failure !== null) addLog(`Popup Review copy failed: ${failure}`, "error");
      else addLog("Copied result to clipboard", "success");
    } else {
      addLog(DismissedLine, "info");
    }
  } catch (error) {
    addLog(`Popup Review error: ${messageOf(error)}`, "error");
  }
}

export function handleReviewDismissed(deps: RunnerDeps): void {
  abortReviewStream(deps.state);
  deps.addLog(DismissedLine, "info");
}

export async function handleReviewRestyle(deps: RunnerDeps, payload: unknown): Promise<void> {
  const { ports, state, addLog } = deps;
  const fields = record(payload);
  const style = textOf(fields["style"]) as RequestStyle;
  const source = textOf(fields["source"]);
  const mode = modeOf(fields["mode"]);

  abortReviewStream(state);
  const handle = new AbortController();
  state.streamAbortRef.current = handle;
  const started = ports.now();
  addLog(`Popup Review option: ${style}`, "info");
  const streamed = latestTextSender((text) => ports.emitReviewStream(text), handle.signal);
  try {
    const config = await ports.resolveProviderConfig();
    const result = await ports.runCompletion(source, { ...config, style }, mode, {
      signal: handle.signal,
      onChunk: (_piece, soFar) => streamed.send(soFar),
    });
    await streamed.close();
    if (state.streamAbortRef.current === handle) state.streamAbortRef.current = null;
    if (result.success) {
      await ports.emitReviewStreamEnd(result.output, ports.now() - started);
      addLog(`Popup Review (${style}): '${result.output}'`, "success");
    } else if (!result.aborted) {
      const message = result.error || "The request failed.";
      await ports.emitRestyleFailed(message);
      addLog(`Popup Review option failed: ${message}`, "error");
    }
  } catch (error) {
    await streamed.close();
    if (state.streamAbortRef.current === handle) state.streamAbortRef.current = null;
    const message = messageOf(error);
    await ports.emitRestyleFailed(message).catch(() => undefined);
    addLog(`Popup Review option failed: ${message}`, "error");
  }
}
