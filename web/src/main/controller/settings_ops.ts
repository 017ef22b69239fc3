// The controller's settings operations: each builds a patch from the in-memory settings (the
// shortcut change from the stored ones), saves it, shows what the save answers and, for some,
// logs a line.

import type { ProviderId } from "../../shared/providers";
import type { AppSettings, SettingsPatch, StyleId } from "../../shared/settings";
import type { AddLog, PromptKind, ShortcutKey } from "./context";

export interface SettingsPorts {
  // The in-memory settings as the page shows them now.
  current: () => AppSettings;
  // Merges a patch into the stored document; answers the merged settings (defaults on failure).
  save: (patch: SettingsPatch) => AppSettings;
  // The stored settings at this moment.
  load: () => AppSettings;
  show: (settings: AppSettings) => void;
  addLog: AddLog;
}

export interface SettingsOperations {
  // Several settings at once, merged into the stored document as one save.
  updateSettings: (patch: SettingsPatch) => void;
  updateSetting: <K extends keyof AppSettings>(key: K, value: AppSettings[K]) => void;
  updateApiKey: (provider: ProviderId, key: string) => void;
  updateModel: (provider: ProviderId, model: string) => void;
  updateCustomBaseUrl: (url: string) => void;
  updatePrompt: (kind: PromptKind, text: string | null) => void;
  updateStylePrompt: (style: StyleId, text: string | null) => void;
  updateShortcut: (key: ShortcutKey, combo: string) => void;
}

export function settingsOperations(ports: SettingsPorts): SettingsOperations {
  const apply = (patch: SettingsPatch) => ports.show(ports.save(patch));

  // The saved presets with the active one changed, when a preset is active.
  const withActivePreset = (change: { model?: string; baseUrl?: string }) => {
    const { savedCustomProviders, activeCustomPresetId } = ports.current();
    return savedCustomProviders.map((preset) =>
      activeCustomPresetId && preset.id === activeCustomPresetId ? { ...preset, ...change } : preset,
    );
  };

  return {
    updateSettings: apply,
    updateSetting: (key, value) => apply({ [key]: value }),
    updateApiKey: (provider, key) => apply({ apiKeys: { ...ports.current().apiKeys, [provider]: key } }),
    updateModel: (provider, model) =>
      apply({
        models: { ...ports.current().models, [provider]: model },
        savedCustomProviders: provider === "custom" ? withActivePreset({ model }) : ports.current().savedCustomProviders,
      }),
    updateCustomBaseUrl: (url) =>
      apply({
        customBaseUrls: { ...ports.current().customBaseUrls, custom: url },
        savedCustomProviders: withActivePreset({ baseUrl: url }),
      }),
    updatePrompt: (kind, text) => {
      // undefined removes the stored text, so the built-in prompt applies again.
      apply({ prompts: { ...ports.current().prompts, [kind]: text ?? undefined } });
      if (text === null) ports.addLog(`Reset ${kind} prompt to the Kestro default`, "info");
    },
    updateStylePrompt: (style, text) => {
      const prompts = ports.current().prompts;
      const styles = { ...(prompts.styles ?? {}) };
      if (text === null) delete styles[style];
      else styles[style] = text;
      apply({ prompts: { ...prompts, styles } });
      if (text === null) ports.addLog(`Reset the ${style} option to the Kestro default`, "info");
    },
    updateShortcut: (key, combo) => {
      apply({ shortcuts: { ...ports.load().shortcuts, [key]: combo } });
      ports.addLog(`Shortcut updated for '${key}': ${combo}`, "success");
    },
  };
}
