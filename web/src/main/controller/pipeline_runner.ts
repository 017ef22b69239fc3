// One text action from a hotkey: fix the target window, copy the selection out of it, have the
// provider translate or refine it, then paste the result over the selection ("replace") or show
// it in the review window ("popup"). Every step goes to the activity log; the pill always ends.

import { configProblem, type StreamOptions } from "../../shared/completion";
import type { PipelineKind, TextMode } from "./context";
import { latestTextSender, type LatestTextSender } from "./latest_text_sender";
import { abortReviewStream, messageOf, setBusy, withinMargins, type RunnerDeps } from "./runner_state";

export const NoTextSelected = "No text selected — highlight text first, then press the hotkey.";
export const OwnWindowTarget =
  "Target window is Kestro itself — switch to the app with your selected text first. Nothing was copied or pasted.";
export const ProtectSourceText =
  "Aborting replace operation to protect source text. Please check provider/model/API key.";

// The back end's own reason where it asks the user for something other than a selection: a
// field too long to take whole, or no window it can reach in front (a Wayland window).
function captureFailureLine(error: string | undefined): string {
  if (error?.includes("longer than") || error?.includes("keyboard focus")) return error;
  return NoTextSelected;
}

function isBlank(text: string | undefined | null): boolean {
  return text == null || text.trim() === "";
}

export async function runPipeline(deps: RunnerDeps, kind: PipelineKind, mode: TextMode = "translate"): Promise<void> {
  const { ports, state, addLog } = deps;
  if (state.isProcessingRef.current) return;
  setBusy(state, true);
  let finalStatus = "error";
  const started = ports.now();
  const settings = deps.settings();
  try {
    // The pill goes out beside the run's first call, not a round trip ahead of it: the back end
    // takes calls in the order sent, so it is still shown before the target window is asked for.
    const shown = ports.showStatusOverlay(mode);
    shown.catch(() => undefined); // awaited with the target window
    finalStatus = await runSteps(deps, kind, mode, started, settings, shown);
  } catch (error) {
    addLog(`Pipeline Exception: ${messageOf(error)}`, "error");
    finalStatus = "error";
  } finally {
    // The run's last line is in the log as soon as its steps are done, not after the pill.
    deps.flushLog?.();
    await ports.hideStatusOverlay(finalStatus).catch(() => undefined);
    setBusy(state, false);
  }
}

// Steps 4 to 19 of a run; answers the pill's final status.
async function runSteps(
  deps: RunnerDeps,
  kind: PipelineKind,
  mode: TextMode,
  started: number,
  settings: ReturnType<RunnerDeps["settings"]>,
  shown: Promise<void>,
): Promise<string> {
  const { ports, state, addLog } = deps;
  addLog(`Starting ${kind === "popup" ? "POPUP REVIEW" : "TRANSLATE & REPLACE"} pipeline...`, "hotkey");

  const [, target] = await Promise.all([shown, ports.captureForegroundWindow()]);
  addLog(`Step 1: Captured target window = ${target}`, "info");
  if (await ports.isOwnWindow(target)) {
    addLog(OwnWindowTarget, "error");
    return "error";
  }

  addLog("Step 2 & 3: Copying & capturing highlighted text...", "info");
  const capturing = ports.requestSelection(settings.selectAllWhenEmpty === true);
  // While the window copies, the settings are read for the request and the held lines reach the
  // log: the capture's own waits are longer than either, so neither delays the run.
  const configured = ports.resolveProviderConfig();
  configured.catch(() => undefined); // awaited once a text is captured
  // The terminal check only reads what kind of window the target is, and its answer is only
  // logged: the back end answers it during the capture's waits rather than between the result and
  // the paste.
  const detecting = kind === "replace" ? ports.detectPasteTarget(target) : null;
  detecting?.catch(() => undefined); // awaited before the paste
  deps.flushLog?.();
  const capture = await capturing;
  state.selectAllTargetRef.current = capture.selectedAll ? target : null;
  state.selectionMarginsRef.current = { target, leading: capture.leading ?? "", trailing: capture.trailing ?? "" };
  let text = capture.text;
  if (isBlank(text)) text = await ports.readClipboardFallback();
  if (isBlank(text)) {
    addLog(captureFailureLine(capture.error), "error");
    return "error";
  }
  addLog(`Read captured text = "${text}"`, "success");

  const config = await configured;
  addLog(
    `Resolved Config: provider=${config.provider}, model=${config.model}, baseUrl=${config.customBaseUrl}, ` +
      `presetId=${settings.activeCustomPresetId || "none"}`,
    "info",
  );
  const streamToReview = kind === "popup" && settings.streamingEnabled !== false;
  const problem = configProblem(config);
  if (problem !== null) {
    addLog(problem, "error");
    return "error";
  }
  if (config.provider !== "custom" && isBlank(config.apiKey)) {
    addLog(`No API Key set for '${config.provider.toUpperCase()}'. Set API key in Settings!`, "error");
    return "error";
  }

  // The pill's phase goes out with the request rather than a round trip through the bridge ahead
  // of it; the run still waits for its answer, and ends on its failure as before.
  const phaseShown = ports.setOverlayPhase(mode);
  phaseShown.catch(() => undefined); // awaited below, unless the review fails to open first
  addLog(`Step 4: Requesting AI translation from '${config.provider.toUpperCase()}' (${config.model})...`, "info");

  let stream: StreamOptions | undefined;
  let handle: AbortController | null = null;
  let streamed: LatestTextSender | null = null;
  if (streamToReview) {
    // A restyle may still be writing into the review window: stop it before this run takes over.
    abortReviewStream(state);
    await ports.openReview({ source: text, result: "", mode, targetHwnd: target, elapsedMs: 0, streaming: true });
    handle = new AbortController();
    state.streamAbortRef.current = handle;
    const sender = latestTextSender((text) => ports.emitReviewStream(text), handle.signal);
    streamed = sender;
    let firstChunk = true;
    stream = {
      signal: handle.signal,
      onChunk: (_piece, soFar) => {
        if (firstChunk) {
          firstChunk = false;
          void ports.hideStatusOverlay("abort").catch(() => undefined);
        }
        sender.send(soFar);
      },
    };
  }

  const [result] = await Promise.all([ports.runCompletion(text, config, mode, stream), phaseShown]);
  await streamed?.close();
  // A restyle that started meanwhile keeps its own handle.
  if (state.streamAbortRef.current === handle) state.streamAbortRef.current = null;

  if (result.aborted) {
    addLog("Cancelled before the result arrived", "info");
    return "abort";
  }
  if (!result.success) {
    if (streamToReview) await ports.closeReview();
    addLog(`LLM Translation Error: ${result.error ?? ""}`, "error");
    addLog(ProtectSourceText, "error");
    return "error";
  }
  const output = result.output;
  addLog(`Step 4: AI Translation Result = "${output}"`, "success");

  if (kind === "replace" && detecting !== null) {
    // The pill's phase only changes what the pill shows, and never fails the run (a failed call
    // answers nothing): it goes out with the paste rather than a round trip through the bridge
    // ahead of it. The back end takes it first.
    const phaseShown = ports.setOverlayPhase("pasting");
    const combo = await detecting;
    addLog(`Step 5, 6 & 7: Terminal detect window ${target} -> '${combo}'. Pasting result...`, "info");
    const pasting = ports.pasteIntoApp({
      targetHwnd: target,
      text: withinMargins(output, capture),
      pasteCombo: "auto",
      undo: { original: withinMargins(text, capture), mode },
      eraseInTerminal: settings.terminalReplace !== false,
      selectAllFirst: capture.selectedAll,
    });
    deps.flushLog?.(); // the paste's own waits are longer than the log's render
    const [failure] = await Promise.all([pasting, phaseShown]);
    if (failure !== null) {
      addLog(`Paste failed: ${failure}`, "error");
      return "error";
    }
    addLog(`Replaced (${mode.toUpperCase()}): '${text}' -> '${output}'`, "success");
    return "ok";
  }

  if (streamToReview) {
    await ports.emitReviewStreamEnd(output, ports.now() - started);
    addLog("Popup Review ready — Enter to insert, E to edit, Esc to dismiss.", "info");
    return "ok";
  }
  // A restyle of the review now shown must not write into the one this run opens.
  abortReviewStream(state);
  await ports.openReview({
    source: text,
    result: output,
    mode,
    targetHwnd: target,
    elapsedMs: ports.now() - started,
    streaming: false,
  });
  addLog("Popup Review open — Enter to insert, E to edit, Esc to dismiss.", "info");
  return "ok";
}
