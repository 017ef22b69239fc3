// The main page's controller as one hook: it holds the state, builds the operations over the
// plain modules beside it and answers the context record every page of the main window gets.
// The effects below are declared in the order the page starts them.

import { useCallback, useEffect, useMemo, useRef, useState } from "preact/hooks";
import { isInShell, listen } from "../../shared/bridge";
import { sendShortcutSet, setTrayIconState } from "../../shared/commands";
import { DefaultModelLists } from "../../shared/providers";
import { loadSettings, prepareSettings, saveSettings, type AppSettings } from "../../shared/settings";
import { settingsProblems as standingSettingsProblems, watchSettingsProblems, type SettingsProblem } from "../../shared/settings_problems";
import { loadTheme, saveTheme, syncWindowBackground, type WindowTheme } from "../../shared/theme";
import { logBatcher, makeLogEntry, withEntries, type LogBatcher } from "./activity_log";
import { startBusyTimer, trayStateFor } from "./busy_state";
import type { AddLog, Cell, LatencyProgress, LogEntry, LogType, MainContext, PipelineKind, ShortcutKey, TextMode } from "./context";
import { dispatchHotkey, registerShortcuts, shortcutTexts, subscribeAll, type HotkeyHandlers } from "./hotkey_binder";
import { runPipeline } from "./pipeline_runner";
import { shellPorts, type RunnerPorts } from "./ports";
import { logPasteTextChanged, PasteTextChangedEvent } from "./paste_text_changed";
import { handleFetchModels, handleTestLLMCall, type TrialPorts } from "./provider_trials";
import { handleReviewAction, handleReviewDismissed, handleReviewRestyle } from "./review_events";
import type { RunnerDeps, RunnerState } from "./runner_state";
import { settingsOperations } from "./settings_ops";
import { settingsProblemLine } from "./settings_problem_lines";
import { handleUndoHotkey } from "./undo_flow";
import { useUpdates } from "./updates";
import { useVoice } from "./voice";

export interface MainControllerOptions {
  ports?: RunnerPorts;
}

// A cell that always holds the value of the latest render.
function useLatest<T>(value: T): Cell<T> {
  const cell = useRef(value);
  cell.current = value;
  return cell;
}

// The same list as long as its texts are the same: every save makes new settings records, and
// the hotkeys are sent again only when one of their texts changes.
function useSameTexts<T extends readonly string[]>(texts: T): T {
  const kept = useRef(texts);
  const same = kept.current.length === texts.length && kept.current.every((text, i) => text === texts[i]);
  if (!same) kept.current = texts;
  return kept.current;
}

// The context record, and what only the page's shell needs beside it.
export interface MainController extends MainContext {
  // The stored keys have been decrypted and `settings` reloaded from them.
  settingsReady: boolean;
  handleUndoHotkey: () => Promise<void>;
}

export function useMainController(options: MainControllerOptions = {}): MainController {
  const [theme, setTheme] = useState<WindowTheme>(loadTheme);
  const [debugLogs, setDebugLogs] = useState<LogEntry[]>([]);
  const [isProcessing, setIsProcessing] = useState(false);
  const [isFetchingModels, setIsFetchingModels] = useState(false);
  const [modelLatency, setModelLatency] = useState<Record<string, number | null>>({});
  const [latencyProgress, setLatencyProgress] = useState<LatencyProgress | null>(null);
  const [modelFetchError, setModelFetchError] = useState<string | null>(null);
  const [showApiKey, setShowApiKey] = useState(false);
  const [elapsedSeconds, setElapsedSeconds] = useState(0);
  const [settings, setSettings] = useState<AppSettings>(loadSettings);
  const [showSettings, setShowSettings] = useState(false);
  const [showOnboarding, setShowOnboarding] = useState(false);
  const [activeTab, setActiveTab] = useState("providers");
  const [recordingShortcut, setRecordingShortcut] = useState<ShortcutKey | null>(null);
  const [testInput, setTestInput] = useState("Hello world! Kestro instant translator test.");
  const [testOutput, setTestOutput] = useState("");
  const [settingsReady, setSettingsReady] = useState(false);
  const [settingsProblems, setSettingsProblems] = useState<SettingsProblem[]>(standingSettingsProblems);

  // One runner state for the life of the page.
  const runner = useRef<RunnerState | null>(null);
  if (runner.current === null) {
    runner.current = {
      isProcessingRef: { current: false },
      setIsProcessing,
      streamAbortRef: { current: null },
      selectAllTargetRef: { current: null },
      selectionMarginsRef: { current: null },
    };
  }
  const isProcessingRef = runner.current.isProcessingRef;

  // A run's lines reach the log together, off the path of its steps.
  const logLines = useRef<LogBatcher | null>(null);
  if (logLines.current === null) {
    logLines.current = logBatcher(
      (entries) => setDebugLogs((log) => withEntries(log, entries)),
      () => isProcessingRef.current,
    );
  }
  const addLog: AddLog = useCallback((message: string, type: LogType = "info") => {
    logLines.current?.add(makeLogEntry(message, type));
  }, []);
  const flushLog = useCallback(() => logLines.current?.flush(), []);

  const settingsCell = useLatest(settings);
  const testInputCell = useLatest(testInput);

  const portsRef = useRef<RunnerPorts>(options.ports ?? shellPorts());
  const deps: RunnerDeps = useMemo(
    () => ({ ports: portsRef.current, state: runner.current as RunnerState, settings: () => settingsCell.current, addLog, flushLog }),
    [addLog, flushLog, settingsCell],
  );

  const voice = useVoice({ addLog });

  const runPipelineOp = useCallback((kind: PipelineKind, mode: TextMode = "translate") => runPipeline(deps, kind, mode), [deps]);
  const handleTranslateHotkey = useCallback(() => runPipeline(deps, "replace", "translate"), [deps]);
  const handlePopupHotkey = useCallback(() => runPipeline(deps, "popup", "translate"), [deps]);
  const handleRefineHotkey = useCallback(() => runPipeline(deps, "replace", "refine"), [deps]);
  const handleUndo = useCallback(() => handleUndoHotkey(deps), [deps]);

  const operations = useMemo(
    () =>
      settingsOperations({
        current: () => settingsCell.current,
        save: saveSettings,
        load: loadSettings,
        show: (next) => {
          settingsCell.current = next;
          setSettings(next);
        },
        addLog,
      }),
    [addLog, settingsCell],
  );

  const trialPorts: TrialPorts = useMemo(
    () => ({
      current: () => settingsCell.current,
      save: saveSettings,
      show: (next) => {
        settingsCell.current = next;
        setSettings(next);
      },
      addLog,
      setIsFetchingModels,
      setModelLatency,
      setLatencyProgress,
      setModelFetchError,
      setTestOutput,
      testInput: () => testInputCell.current,
    }),
    [addLog, settingsCell, testInputCell],
  );
  const fetchModels = useCallback(() => handleFetchModels(trialPorts), [trialPorts]);
  const testLLMCall = useCallback(() => handleTestLLMCall(trialPorts), [trialPorts]);

  // 2. The review window's requests.
  useEffect(() => {
    if (!isInShell()) return;
    return subscribeAll(listen, [
      ["review-action", (payload) => void handleReviewAction(deps, payload)],
      ["review-dismissed", () => handleReviewDismissed(deps)],
      ["review-restyle", (payload) => void handleReviewRestyle(deps, payload)],
    ]);
    // The handlers read the settings through the deps' cell, and the deps never change: one
    // subscription serves the page.
  }, [deps]);

  // What a paste had to change in its text (a terminal's one line, NULs), for the activity log.
  useEffect(() => {
    if (!isInShell()) return;
    return subscribeAll(listen, [[PasteTextChangedEvent, (payload) => logPasteTextChanged(addLog, payload)]]);
  }, [addLog]);

  // 3 and 4. The version and the update checks.
  const checksWanted = useCallback(() => settingsCell.current.checkForUpdates, [settingsCell]);
  const updates = useUpdates({ addLog, updateCheckHours: settings.updateCheckHours, checksWanted });

  // Before the settings are first read for good: a stored document that cannot be read, a change
  // that cannot be written or a key that cannot be sealed is logged and shown on the Dashboard.
  useEffect(
    () =>
      watchSettingsProblems((problems, added) => {
        setSettingsProblems(problems);
        if (added) addLog(settingsProblemLine(added), "error");
      }),
    [addLog],
  );

  // 5. Decrypt the stored keys, then show the settings; open the quick start on a first start.
  useEffect(() => {
    let current = true;
    void prepareSettings().then(() => {
      if (!current) return;
      const loaded = loadSettings();
      settingsCell.current = loaded;
      setSettings(loaded);
      setSettingsReady(true);
      if (loaded.hasCompletedOnboarding !== true) setShowOnboarding(true);
    });
    return () => {
      current = false;
    };
  }, [settingsCell]);

  // 6. The theme, stored and mirrored into the window background.
  useEffect(() => {
    saveTheme(theme);
    void syncWindowBackground();
  }, [theme]);

  // 7. The tray icon follows the voice dialog and the busy flag.
  useEffect(() => {
    void setTrayIconState(trayStateFor(voice.showVoiceModal, isProcessing));
  }, [voice.showVoiceModal, isProcessing]);

  // 8. The busy timer.
  useEffect(() => {
    if (!isProcessing) return;
    return startBusyTimer(setElapsedSeconds);
  }, [isProcessing]);

  // 10. The hotkeys: the five combinations whenever one of them changes, and the presses.
  const texts = useSameTexts(shortcutTexts(settings.shortcuts));
  useEffect(() => {
    if (!isInShell()) return;
    void registerShortcuts(sendShortcutSet, texts, addLog);
  }, [texts, addLog]);

  const handlers = useLatest<HotkeyHandlers>({
    translate: handleTranslateHotkey,
    popup: handlePopupHotkey,
    refine: handleRefineHotkey,
    voice: voice.handleVoiceTrigger,
    undo: handleUndo,
  });
  const logCell = useLatest(addLog);
  useEffect(() => {
    if (!isInShell()) return;
    return subscribeAll(listen, [["hotkey-action", (payload) => dispatchHotkey(payload, handlers, logCell)]]);
  }, [handlers, logCell]);

  const toggleTheme = useCallback(() => setTheme((current) => (current === "light" ? "dark" : "light")), []);
  const currentProviderModels =
    settings.cachedModelLists[settings.activeProvider] ?? [...(DefaultModelLists[settings.activeProvider] ?? [])];

  const state = runner.current;
  return {
    theme,
    setTheme,
    debugLogs,
    setDebugLogs,
    isProcessing,
    isFetchingModels,
    setIsFetchingModels,
    modelLatency,
    latencyProgress,
    modelFetchError,
    showApiKey,
    setShowApiKey,
    elapsedSeconds,
    setElapsedSeconds,
    settings,
    showSettings,
    setShowSettings,
    showOnboarding,
    setShowOnboarding,
    showVoiceModal: voice.showVoiceModal,
    setShowVoiceModal: voice.setShowVoiceModal,
    voiceTargetHwnd: voice.voiceTargetHwnd,
    setVoiceTargetHwnd: voice.setVoiceTargetHwnd,
    activeTab,
    setActiveTab,
    recordingShortcut,
    setRecordingShortcut,
    streamAbortRef: state.streamAbortRef,
    isProcessingRef: state.isProcessingRef,
    testInput,
    setTestInput,
    testOutput,
    setTestOutput,
    addLog,
    handleVoiceTrigger: voice.handleVoiceTrigger,
    handleVoiceSuccess: voice.handleVoiceSuccess,
    toggleTheme,
    ...operations,
    handleFetchModels: fetchModels,
    runPipeline: runPipelineOp,
    handleTranslateHotkey,
    handlePopupHotkey,
    handleRefineHotkey,
    handleTestLLMCall: testLLMCall,
    currentProviderModels,
    version: updates.version,
    update: updates.update,
    checkUpdates: updates.checkUpdates,
    installAvailableUpdate: updates.installAvailableUpdate,
    settingsProblems,
    settingsReady,
    handleUndoHotkey: handleUndo,
  };
}
