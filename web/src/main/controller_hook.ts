// Where MainApp gets its controller. Until the main controller's hook is merged, this interim
// one fills the context record with the settings operations, the log, the theme, the start-up
// unlock and the hotkey texts, so the pages can be used and tested; runs are only logged.
import { useCallback, useEffect, useMemo, useRef, useState } from "preact/hooks";
import { sendShortcutSet } from "../shared/commands";
import { runCompletion } from "../shared/completion";
import { fetchModelList, probeModelLatency } from "../shared/models";
import { DefaultModelLists, type ProviderId } from "../shared/providers";
import { loadSettings, prepareSettings, saveSettings, type AppSettings, type SettingsPatch, type StyleId } from "../shared/settings";
import { loadTheme, saveTheme, syncWindowBackground, type WindowTheme } from "../shared/theme";
import type { AddLog, LatencyProgress, LogEntry, MainContext, PipelineKind, PromptKind, ShortcutKey } from "./controller/context";
import { useUpdates } from "./controller/updates";
import { useVoice } from "./controller/voice";
import { refreshModels } from "./model_refresh";
import { runTestCall } from "./test_call";

function logId(): string {
  return Math.random().toString(36).slice(2, 9);
}

export function useMainController(): MainContext {
  const [theme, setTheme] = useState<WindowTheme>(loadTheme);
  const [debugLogs, setDebugLogs] = useState<LogEntry[]>([]);
  const [isProcessing] = useState(false);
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
  const streamAbortRef = useRef<AbortController | null>(null);
  const isProcessingRef = useRef(false);
  const settingsRef = useRef(settings);
  settingsRef.current = settings;
  const testInputRef = useRef(testInput);
  testInputRef.current = testInput;

  const addLog: AddLog = useCallback((message, type = "info") => {
    const entry: LogEntry = { id: logId(), time: new Date().toLocaleTimeString(), type, message };
    setDebugLogs((old) => [entry, ...old.slice(0, 49)]);
  }, []);

  const voice = useVoice({ addLog });
  const updates = useUpdates({ addLog, updateCheckHours: settings.updateCheckHours });

  const save = (patch: SettingsPatch) => setSettings(saveSettings(patch));

  useEffect(() => {
    void prepareSettings().then(() => {
      const loaded = loadSettings();
      setSettings(loaded);
      if (loaded.hasCompletedOnboarding !== true) setShowOnboarding(true);
    });
  }, []);

  useEffect(() => {
    saveTheme(theme);
    void syncWindowBackground();
  }, [theme]);

  const s = settings.shortcuts;
  useEffect(() => {
    void sendShortcutSet(s.translateReplace, s.popupReview, s.refineReplace, s.voiceInput, s.undoReplace);
  }, [s.translateReplace, s.popupReview, s.refineReplace, s.voiceInput, s.undoReplace]);

  const runPipeline = useCallback(async (kind: PipelineKind) => {
    addLog(`Run requested: ${kind}`, "info");
  }, [addLog]);

  const currentProviderModels = useMemo(() => {
    const cached = settings.cachedModelLists[settings.activeProvider];
    if (Array.isArray(cached) && cached.length > 0) return cached;
    return [...(DefaultModelLists[settings.activeProvider] ?? [])];
  }, [settings]);

  const current = () => settingsRef.current;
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
    setSettings,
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
    streamAbortRef,
    isProcessingRef,
    testInput,
    setTestInput,
    testOutput,
    setTestOutput,
    addLog,
    handleVoiceTrigger: voice.handleVoiceTrigger,
    handleVoiceSuccess: voice.handleVoiceSuccess,
    toggleTheme: () => setTheme((old) => (old === "light" ? "dark" : "light")),
    updateSetting: (key, value) => save({ [key]: value } as SettingsPatch),
    updateApiKey: (provider: ProviderId, key: string) => save({ apiKeys: { ...current().apiKeys, [provider]: key } }),
    updateModel: (provider: ProviderId, model: string) => {
      const now = current();
      save({
        models: { ...now.models, [provider]: model },
        savedCustomProviders: now.savedCustomProviders.map((preset) =>
          provider === "custom" && preset.id === now.activeCustomPresetId ? { ...preset, model } : preset,
        ),
      });
    },
    updateCustomBaseUrl: (url: string) => {
      const now = current();
      save({
        customBaseUrls: { ...now.customBaseUrls, custom: url },
        savedCustomProviders: now.savedCustomProviders.map((preset) =>
          preset.id === now.activeCustomPresetId ? { ...preset, baseUrl: url } : preset,
        ),
      });
    },
    updatePrompt: (kind: PromptKind, text: string | null) => {
      save({ prompts: { ...current().prompts, [kind]: text ?? undefined } });
      if (text === null) addLog(`Reset ${kind} prompt to the Kestro default`, "info");
    },
    updateStylePrompt: (style: StyleId, text: string | null) => {
      const styles = { ...(current().prompts.styles ?? {}) };
      if (text === null) delete styles[style];
      else styles[style] = text;
      save({ prompts: { ...current().prompts, styles } });
      if (text === null) addLog(`Reset the ${style} option to the Kestro default`, "info");
    },
    updateShortcut: (key: ShortcutKey, combo: string) => {
      save({ shortcuts: { ...loadSettings().shortcuts, [key]: combo } });
      addLog(`Shortcut updated for '${key}': ${combo}`, "success");
    },
    handleFetchModels: () =>
      refreshModels({
        settings: current,
        fetchModelList,
        probeModelLatency,
        saveSettings,
        setSettings,
        setIsFetchingModels,
        setModelLatency,
        setLatencyProgress,
        setModelFetchError,
        addLog,
      }),
    runPipeline,
    handleTranslateHotkey: () => runPipeline("replace"),
    handlePopupHotkey: () => runPipeline("popup"),
    handleRefineHotkey: () => runPipeline("replace"),
    handleTestLLMCall: () =>
      runTestCall({ settings: current, testInput: () => testInputRef.current, setTestOutput, runCompletion, addLog }),
    currentProviderModels,
    version: updates.version,
    update: updates.update,
    checkUpdates: updates.checkUpdates,
    installAvailableUpdate: updates.installAvailableUpdate,
  };
}
