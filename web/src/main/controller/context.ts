// The one record the main page hands to every page of the main window as its `ctx` property.
// Pages read state and call operations only through it; the settings change only through the
// update operations, which save them and show what the save answers.

import type { RequestMode, WindowHandle } from "../../shared/commands";
import type { ProviderId } from "../../shared/providers";
import type { AppSettings, SettingsPatch, ShortcutSettings, StyleId } from "../../shared/settings";
import type { SettingsProblem } from "../../shared/settings_problems";
import type { WindowTheme } from "../../shared/theme";

// A state setter as the hooks give it: a new value, or a function of the previous one.
export type Setter<T> = (value: T | ((previous: T) => T)) => void;

// A mutable cell read and written synchronously (a ref).
export interface Cell<T> {
  current: T;
}

export type LogType = "info" | "success" | "error" | "hotkey";

// One line of the activity log.
export interface LogEntry {
  // Up to 7 base-36 characters, to tell entries apart.
  id: string;
  // The local time of day the entry was made, in the user's locale.
  time: string;
  type: LogType;
  message: string;
}

export type AddLog = (message: string, type?: LogType) => void;

// "replace" pastes the result over the selection; "popup" shows it in the review window.
export type PipelineKind = "replace" | "popup";
export type TextMode = Exclude<RequestMode, "voice">;

export interface LatencyProgress {
  done: number;
  total: number;
}

export interface UpdateInfo {
  version: string;
  notes: string;
  // False when this user cannot replace the program (a system-wide install): the package
  // manager that installed it updates it. Absent means it can.
  installable?: boolean;
}

// "off": this build has no update address; it is updated from where it was installed, and
// never checks.
export type UpdateStatus = "idle" | "checking" | "latest" | "available" | "installing" | "error" | "off";

// Replaced whole on every change.
export interface UpdateState {
  status: UpdateStatus;
  // With "available" and "installing".
  info?: UpdateInfo;
  // With "installing": the fraction received, or null while the size is unknown.
  progress?: number | null;
  // With "error": the message, and whether the check or the install failed.
  message?: string;
  failed?: "check" | "install";
}

export type PromptKind = "translate" | "refine";
export type ShortcutKey = keyof ShortcutSettings;

export interface MainContext {
  theme: WindowTheme;
  setTheme: Setter<WindowTheme>;
  debugLogs: LogEntry[];
  setDebugLogs: Setter<LogEntry[]>;
  isProcessing: boolean;
  isFetchingModels: boolean;
  setIsFetchingModels: Setter<boolean>;
  // Model id → measured milliseconds, or null for no response.
  modelLatency: Record<string, number | null>;
  latencyProgress: LatencyProgress | null;
  modelFetchError: string | null;
  showApiKey: boolean;
  setShowApiKey: Setter<boolean>;
  elapsedSeconds: number;
  setElapsedSeconds: Setter<number>;
  settings: AppSettings;
  showSettings: boolean;
  setShowSettings: Setter<boolean>;
  showOnboarding: boolean;
  setShowOnboarding: Setter<boolean>;
  showVoiceModal: boolean;
  setShowVoiceModal: Setter<boolean>;
  voiceTargetHwnd: WindowHandle;
  setVoiceTargetHwnd: Setter<WindowHandle>;
  activeTab: string;
  setActiveTab: Setter<string>;
  recordingShortcut: ShortcutKey | null;
  setRecordingShortcut: Setter<ShortcutKey | null>;
  streamAbortRef: Cell<AbortController | null>;
  isProcessingRef: Cell<boolean>;
  testInput: string;
  setTestInput: Setter<string>;
  testOutput: string;
  setTestOutput: Setter<string>;
  addLog: AddLog;
  handleVoiceTrigger: () => Promise<void>;
  handleVoiceSuccess: (text: string, hwnd: WindowHandle) => Promise<void>;
  toggleTheme: () => void;
  updateSettings: (patch: SettingsPatch) => void;
  updateSetting: <K extends keyof AppSettings>(key: K, value: AppSettings[K]) => void;
  updateApiKey: (provider: ProviderId, key: string) => void;
  updateModel: (provider: ProviderId, model: string) => void;
  updateCustomBaseUrl: (url: string) => void;
  updatePrompt: (kind: PromptKind, text: string | null) => void;
  updateStylePrompt: (style: StyleId, text: string | null) => void;
  updateShortcut: (key: ShortcutKey, combo: string) => void;
  handleFetchModels: () => Promise<void>;
  runPipeline: (kind: PipelineKind, mode?: TextMode) => Promise<void>;
  handleTranslateHotkey: () => Promise<void>;
  handlePopupHotkey: () => Promise<void>;
  handleRefineHotkey: () => Promise<void>;
  handleTestLLMCall: () => Promise<void>;
  currentProviderModels: string[];
  version: string;
  update: UpdateState;
  checkUpdates: (manual: boolean) => Promise<void>;
  installAvailableUpdate: () => Promise<void>;
  // What went wrong with the stored settings in this session (the Dashboard says it).
  settingsProblems: SettingsProblem[];
}
