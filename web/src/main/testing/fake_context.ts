// A context record for rendering the main window's pages in tests: settings defaults, empty
// log, every operation a recording stub. Tests override what they look at.
import { vi } from "vitest";
import { DefaultModelLists } from "../../shared/providers";
import { settingsDefaults } from "../../shared/settings";
import type { MainContext } from "../controller/context";

export function fakeContext(overrides: Partial<MainContext> = {}): MainContext {
  const settings = settingsDefaults();
  const ctx: MainContext = {
    theme: "light",
    setTheme: vi.fn(),
    debugLogs: [],
    setDebugLogs: vi.fn(),
    isProcessing: false,
    isFetchingModels: false,
    setIsFetchingModels: vi.fn(),
    modelLatency: {},
    latencyProgress: null,
    modelFetchError: null,
    showApiKey: false,
    setShowApiKey: vi.fn(),
    elapsedSeconds: 0,
    setElapsedSeconds: vi.fn(),
    settings,
    setSettings: vi.fn(),
    showSettings: false,
    setShowSettings: vi.fn(),
    showOnboarding: false,
    setShowOnboarding: vi.fn(),
    showVoiceModal: false,
    setShowVoiceModal: vi.fn(),
    voiceTargetHwnd: 0,
    setVoiceTargetHwnd: vi.fn(),
    activeTab: "providers",
    setActiveTab: vi.fn(),
    recordingShortcut: null,
    setRecordingShortcut: vi.fn(),
    streamAbortRef: { current: null },
    isProcessingRef: { current: false },
    testInput: "Hello world! Kestro instant translator test.",
    setTestInput: vi.fn(),
    testOutput: "",
    setTestOutput: vi.fn(),
    addLog: vi.fn(),
    handleVoiceTrigger: vi.fn(async () => undefined),
    handleVoiceSuccess: vi.fn(async () => undefined),
    toggleTheme: vi.fn(),
    updateSetting: vi.fn(),
    updateApiKey: vi.fn(),
    updateModel: vi.fn(),
    updateCustomBaseUrl: vi.fn(),
    updatePrompt: vi.fn(),
    updateStylePrompt: vi.fn(),
    updateShortcut: vi.fn(),
    handleFetchModels: vi.fn(async () => undefined),
    runPipeline: vi.fn(async () => undefined),
    handleTranslateHotkey: vi.fn(async () => undefined),
    handlePopupHotkey: vi.fn(async () => undefined),
    handleRefineHotkey: vi.fn(async () => undefined),
    handleTestLLMCall: vi.fn(async () => undefined),
    currentProviderModels: [...DefaultModelLists.groq],
    version: "0.3.1",
    update: { status: "idle" },
    checkUpdates: vi.fn(async () => undefined),
    installAvailableUpdate: vi.fn(async () => undefined),
  };
  return { ...ctx, ...overrides };
}
