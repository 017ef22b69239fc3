// Every user preference is one JSON document in the local storage the three pages share. It is
// read on every request (never cached), completed with defaults and migrated on load, and written
// by merging a patch into a fresh load. API keys are plain only in memory; the API-key storage
// gives them their stored form (./secrets).

import {
  DefaultModelLists,
  LocalDefaultBase,
  ProviderIds,
  RetiredModels,
  defaultModelOf,
  type ProviderId,
} from "./providers";
import {
  decryptStoredKeys,
  dropPendingPresetsExcept,
  flushPendingSecrets,
  hasPendingSecrets,
  resolveSecret,
  stageSecret,
} from "./secrets";
import {
  isRecord,
  keepUnreadableCopy,
  readRawSettings,
  readSettingsText,
  readStoredText,
  unreadableReason,
  writeRawSettings,
} from "./settings_document";
import { clearSettingsProblem, reportSettingsProblem } from "./settings_problems";
import { settingsSession } from "./settings_session";

export { readRawSettings } from "./settings_document";

export type StyleId = "formal" | "casual" | "shorter";

export interface ShortcutSettings {
  translateReplace: string;
  popupReview: string;
  refineReplace: string;
  voiceInput: string;
  undoReplace: string;
}

export interface PromptSettings {
  useCustom: boolean;
  translate?: string | null;
  refine?: string | null;
  styles?: Partial<Record<StyleId, string | null>>;
}

export interface CustomProviderPreset {
  id: string;
  name: string;
  baseUrl: string;
  apiKey: string;
  model: string;
}

export interface AppSettings {
  activeProvider: ProviderId;
  activeCustomPresetId: string | null;
  apiKeys: Record<ProviderId, string>;
  models: Record<ProviderId, string>;
  customBaseUrls: Partial<Record<ProviderId, string>>;
  cachedModelLists: Record<ProviderId, string[]>;
  sourceLang: string;
  targetLang: string;
  theme: string;
  hasCompletedOnboarding: boolean;
  startAtLogin: boolean;
  savedCustomProviders: CustomProviderPreset[];
  shortcuts: ShortcutSettings;
  prompts: PromptSettings;
  streamingEnabled: boolean;
  highlightChanges: boolean;
  checkForUpdates: boolean;
  updateCheckHours: number;
  selectAllWhenEmpty: boolean;
  terminalReplace: boolean;
  cleanPunctuation: boolean;
  undoExpiryMinutes: number;
}

// A member given as undefined is removed from the document (the next load gives its default);
// inside the merged records too.
type Removable<T> = { [K in keyof T]?: T[K] | undefined };
export type SettingsPatch = {
  [K in keyof AppSettings]?: AppSettings[K] extends unknown[]
    ? AppSettings[K] | undefined
    : AppSettings[K] extends object
      ? Removable<AppSettings[K]> | undefined
      : AppSettings[K] | undefined;
};

export const DefaultShortcuts: Readonly<ShortcutSettings> = {
  translateReplace: "Ctrl+Alt+1",
  popupReview: "Ctrl+Alt+2",
  refineReplace: "Ctrl+Alt+3",
  voiceInput: "Ctrl+Alt+4",
  undoReplace: "Ctrl+Alt+Z",
};

function perProvider<T>(value: (id: ProviderId) => T): Record<ProviderId, T> {
  return Object.fromEntries(ProviderIds.map((id) => [id, value(id)])) as Record<ProviderId, T>;
}

// The document's members in the order they are written.
const MemberOrder: readonly (keyof AppSettings)[] = [
  "activeProvider",
  "activeCustomPresetId",
  "apiKeys",
  "models",
  "customBaseUrls",
  "cachedModelLists",
  "sourceLang",
  "targetLang",
  "theme",
  "hasCompletedOnboarding",
  "startAtLogin",
  "savedCustomProviders",
  "shortcuts",
  "prompts",
  "streamingEnabled",
  "highlightChanges",
  "checkForUpdates",
  "updateCheckHours",
  "selectAllWhenEmpty",
  "terminalReplace",
  "cleanPunctuation",
  "undoExpiryMinutes",
];

// A fresh copy each time, so no caller can change the defaults.
export function settingsDefaults(): AppSettings {
  return {
    activeProvider: "groq",
    activeCustomPresetId: null,
    apiKeys: perProvider(() => ""),
    models: perProvider(defaultModelOf),
    customBaseUrls: { custom: LocalDefaultBase },
    cachedModelLists: perProvider((id) => [...DefaultModelLists[id]]),
    sourceLang: "Auto-Detect",
    targetLang: "Indonesian or English",
    theme: "light",
    hasCompletedOnboarding: false,
    startAtLogin: false,
    savedCustomProviders: [],
    shortcuts: { ...DefaultShortcuts },
    prompts: { useCustom: false },
    streamingEnabled: true,
    highlightChanges: true,
    checkForUpdates: true,
    updateCheckHours: 6,
    selectAllWhenEmpty: false,
    terminalReplace: true,
    cleanPunctuation: true,
    undoExpiryMinutes: 10,
  };
}

function withResolvedKeys(settings: AppSettings): AppSettings {
  settings.apiKeys = perProvider((id) => resolveSecret(`key:${id}`, ""));
  return settings;
}

// A stored record member; one that is absent, null or of another shape (a newer version's, a
// damaged one) reads as empty, so it takes its defaults. Failing the whole load over it would
// show the defaults everywhere, and the next save would write them over every other member,
// the API keys included.
function storedRecord(document: Record<string, unknown>, member: string): Record<string, unknown> {
  const value = document[member];
  return isRecord(value) ? value : {};
}

function textOr(value: unknown, fallback: string): string {
  return typeof value === "string" && value !== "" ? value : fallback;
}

// A preset list of another shape reads as none, and an entry that is not a record is left out:
// like a damaged record member, neither takes the other settings down with it.
function loadPresets(stored: unknown, now: number): CustomProviderPreset[] {
  if (!Array.isArray(stored)) return [];
  return stored.flatMap((preset: unknown, position) => {
    if (!isRecord(preset)) return [];
    const id = textOr(preset["id"], `migrated_${position}_${now}`);
    return [
      {
        id,
        name: textOr(preset["name"], "Custom"),
        baseUrl: textOr(preset["baseUrl"], ""),
        apiKey: resolveSecret(`preset:${id}`, preset["apiKey"]),
        model: textOr(preset["model"], ""),
      },
    ];
  });
}

function loadFrom(document: Record<string, unknown>): AppSettings {
  const defaults = settingsDefaults();
  const storedKeys = storedRecord(document, "apiKeys");
  const apiKeys = perProvider((id) => resolveSecret(`key:${id}`, storedKeys[id]));

  const models = { ...defaults.models, ...storedRecord(document, "models") } as AppSettings["models"];
  if (RetiredModels.includes(models.groq)) models.groq = defaultModelOf("groq");

  const lists = {
    ...defaults.cachedModelLists,
    ...storedRecord(document, "cachedModelLists"),
  } as AppSettings["cachedModelLists"];
  // A known provider's list of another shape takes the default list, as a damaged record does.
  for (const id of ProviderIds) if (!Array.isArray(lists[id])) lists[id] = [...DefaultModelLists[id]];
  const groq = lists.groq.filter((id) => !RetiredModels.includes(id));
  lists.groq = groq.length > 0 ? groq : [...DefaultModelLists.groq];

  const activePreset = document["activeCustomPresetId"];
  return {
    ...defaults,
    ...document,
    hasCompletedOnboarding: document["hasCompletedOnboarding"] === true,
    activeCustomPresetId: activePreset === undefined || activePreset === null ? null : (activePreset as string),
    apiKeys,
    models,
    customBaseUrls: { ...defaults.customBaseUrls, ...storedRecord(document, "customBaseUrls") },
    shortcuts: { ...defaults.shortcuts, ...storedRecord(document, "shortcuts") },
    prompts: { ...defaults.prompts, ...storedRecord(document, "prompts") },
    cachedModelLists: lists,
    savedCustomProviders: loadPresets(document["savedCustomProviders"], Date.now()),
  };
}

// Never writes and never fails: anything unreadable answers the defaults.
export function loadSettings(): AppSettings {
  const text = readSettingsText();
  if (!text) return withResolvedKeys(settingsDefaults());
  try {
    const document: unknown = JSON.parse(text);
    if (!isRecord(document)) throw new Error("the settings document is not a record");
    return loadFrom(document);
  } catch {
    return settingsDefaults();
  }
}

// The merged document in the order it is written: the known members first, then the others in
// their stored order. Members whose value is undefined are left out by JSON.stringify.
function ordered(merged: Record<string, unknown>): Record<string, unknown> {
  const out: Record<string, unknown> = {};
  for (const member of MemberOrder) if (member in merged) out[member] = merged[member];
  for (const [member, value] of Object.entries(merged)) if (!(member in out)) out[member] = value;
  return out;
}

function mergeRecord(current: unknown, patch: unknown): unknown {
  if (patch === undefined) return current;
  if (!isRecord(patch)) return patch;
  return { ...(isRecord(current) ? current : {}), ...patch };
}

const MergedRecords = ["apiKeys", "models", "customBaseUrls", "cachedModelLists", "shortcuts", "prompts"];

// The current settings with the patch laid over them, records merged one level deep.
function merge(current: AppSettings, patch: SettingsPatch): Record<string, unknown> {
  const merged: Record<string, unknown> = { ...current, ...patch };
  for (const member of MergedRecords) {
    if (member in patch) {
      const value = (patch as Record<string, unknown>)[member];
      merged[member] = value === undefined ? undefined : mergeRecord(current[member as keyof AppSettings], value);
    }
  }
  return merged;
}

function writeMerged(current: AppSettings, patch: SettingsPatch): AppSettings {
  const merged = merge(current, patch);
  const result = merged as unknown as AppSettings;

  // The stored forms of the keys, from what is stored now.
  const before = readRawSettings();
  const storedKeys = isRecord(before["apiKeys"]) ? before["apiKeys"] : {};
  const storedPresets = new Map<string, unknown>();
  if (Array.isArray(before["savedCustomProviders"])) {
    for (const preset of before["savedCustomProviders"]) {
      if (isRecord(preset) && typeof preset["id"] === "string") storedPresets.set(preset["id"], preset["apiKey"]);
    }
  }
  const presets = Array.isArray(result.savedCustomProviders) ? result.savedCustomProviders : [];
  dropPendingPresetsExcept(new Set(presets.map((preset) => preset.id)));
  const keys: Record<string, string> = {};
  for (const [id, plain] of Object.entries(isRecord(result.apiKeys) ? result.apiKeys : {})) {
    keys[id] = stageSecret(`key:${id}`, typeof plain === "string" ? plain : "", storedKeys[id]);
  }
  const document = ordered({
    ...merged,
    apiKeys: keys,
    savedCustomProviders: presets.map((preset) => ({
      ...preset,
      apiKey: stageSecret(`preset:${preset.id}`, preset.apiKey ?? "", storedPresets.get(preset.id)),
    })),
  });
  writeRawSettings(document);
  if (hasPendingSecrets()) void flushPendingSecrets();
  return result;
}

// ---- the unlock, and saves that wait for it -------------------------------------------------

// Merges the patch into the stored document and answers the result with plain keys. Until this
// page's first unlock has completed, keys it has not decrypted read as empty, so a save then is
// held back and runs right after the unlock (its answer merges the patch into what loads now).
export function saveSettings(patch: SettingsPatch): AppSettings {
  const session = settingsSession();
  if (session.unlockState !== "unlocked") {
    session.heldPatches.push(patch);
    return merge(loadSettings(), patch) as unknown as AppSettings;
  }
  return saveNow(patch);
}

function messageOf(error: unknown): string {
  if (error instanceof Error) return error.message || error.name;
  return String(error);
}

// A stored document that cannot be read is copied aside and reported before anything can be
// written over it; it is the user's only copy of every setting and of the sealed keys. Throws
// when the document cannot be read or copied: nothing may be written over it then.
function keepUnreadableDocument(): void {
  const stored = readStoredText();
  if ("failure" in stored) {
    const reason = `local storage could not be read: ${stored.failure}`;
    reportSettingsProblem({ kind: "unreadable", reason, copyKey: null });
    throw new Error(`the stored settings could not be read, so nothing is written over them (${reason})`);
  }
  const reason = unreadableReason(stored.text);
  if (reason === null || stored.text === null) return;
  let copyKey: string;
  try {
    copyKey = keepUnreadableCopy(stored.text);
  } catch (error) {
    reportSettingsProblem({ kind: "unreadable", reason, copyKey: null });
    throw new Error(`the stored settings could not be read, and no copy of them could be kept: ${messageOf(error)}`);
  }
  reportSettingsProblem({ kind: "unreadable", reason, copyKey });
}

// A write that storage refuses changes nothing: the answer is what is stored, so the page never
// shows (and later saves from) settings that are not kept, and the failure is reported.
function saveNow(patch: SettingsPatch): AppSettings {
  try {
    keepUnreadableDocument();
    const saved = writeMerged(loadSettings(), patch);
    clearSettingsProblem("unwritable");
    return saved;
  } catch (error) {
    reportSettingsProblem({ kind: "unwritable", reason: messageOf(error) });
    return loadSettings();
  }
}

async function unlockOnce(): Promise<AppSettings> {
  const session = settingsSession();
  try {
    const rewrite = await decryptStoredKeys(readRawSettings());
    if (rewrite) {
      saveNow({});
      await flushPendingSecrets();
    }
  } finally {
    // Held saves run even when the unlock failed half-way: what it could not decrypt is kept as
    // stored by the key storage, so they can no longer replace a key by an empty one.
    if (session.unlockState !== "unlocked") {
      session.unlockState = "unlocked";
      for (const patch of session.heldPatches.splice(0)) saveNow(patch);
    }
  }
  return loadSettings();
}

// Decrypts the stored keys into this page's memory and rewrites keys kept in older forms; then
// answers the loaded settings. Concurrent calls share one run.
export function unlockSettings(): Promise<AppSettings> {
  const session = settingsSession();
  if (session.unlocking) return session.unlocking;
  if (session.unlockState === "locked") session.unlockState = "unlocking";
  const unlocking = unlockOnce().finally(() => {
    session.unlocking = null;
  });
  session.unlocking = unlocking;
  return unlocking;
}

// The main window calls this once when it starts, and loads the settings again afterwards. A
// stored document it cannot read is copied aside and reported here, before any save.
export async function prepareSettings(): Promise<void> {
  try {
    keepUnreadableDocument();
  } catch {
    // reported; saves refuse to write over it
  }
  await unlockSettings();
}
