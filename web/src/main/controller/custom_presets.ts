// The saved custom providers: choosing one fills the custom slot from it, saving the slot makes
// a new one and makes it active, deleting the active one falls back to the first built-in
// provider. Each is one settings save.

import type { AppSettings, CustomProviderPreset, SettingsPatch } from "../../shared/settings";
import { apiKeyProblem, baseUrlProblem, newPresetId } from "../provider_view";
import type { AddLog } from "./context";

export interface PresetPorts {
  // The settings as the page shows them now.
  current: () => AppSettings;
  save: (patch: SettingsPatch) => void;
  addLog: AddLog;
  newId?: () => string;
}

export interface PresetOperations {
  choose: (preset: CustomProviderPreset) => void;
  remove: (preset: CustomProviderPreset) => void;
  // Saves the custom slot's address and model under `name` with `key`; answers why it could
  // not, or null once saved.
  saveSlot: (name: string, key: string) => string | null;
}

export function presetOperations(ports: PresetPorts): PresetOperations {
  const refuse = (problem: string) => {
    ports.addLog(problem, "error");
    return problem;
  };

  return {
    choose: (preset) => {
      const settings = ports.current();
      ports.save({
        activeProvider: "custom",
        activeCustomPresetId: preset.id,
        models: { ...settings.models, custom: preset.model ?? "" },
        apiKeys: { ...settings.apiKeys, custom: preset.apiKey ?? "" },
        customBaseUrls: { ...settings.customBaseUrls, custom: preset.baseUrl ?? "" },
      });
      ports.addLog(`Switched to custom provider '${preset.name}' (model=${preset.model}, baseUrl=${preset.baseUrl})`, "info");
    },

    remove: (preset) => {
      const settings = ports.current();
      const patch: SettingsPatch = {
        savedCustomProviders: settings.savedCustomProviders.filter((p) => p.id !== preset.id),
      };
      if (settings.activeCustomPresetId === preset.id) {
        patch.activeCustomPresetId = null;
        patch.activeProvider = "groq";
      }
      ports.save(patch);
      ports.addLog(`Deleted custom provider '${preset.name}'`, "info");
    },

    saveSlot: (typedName, key) => {
      const settings = ports.current();
      const name = typedName.trim();
      const baseUrl = settings.customBaseUrls.custom ?? "";
      const model = settings.models.custom ?? "";
      if (name === "") return refuse("Enter a provider name.");
      if (baseUrl.trim() === "") return refuse("Enter a base URL.");
      const problem = baseUrlProblem(baseUrl) ?? apiKeyProblem(key);
      if (problem) return refuse(problem);
      const id = (ports.newId ?? newPresetId)();
      ports.save({
        savedCustomProviders: [...settings.savedCustomProviders, { id, name, baseUrl, apiKey: key.trim(), model }],
        activeProvider: "custom",
        activeCustomPresetId: id,
        customBaseUrls: { ...settings.customBaseUrls, custom: "" },
        models: { ...settings.models, custom: "" },
      });
      ports.addLog(`Created provider '${name}' (${baseUrl})`, "success");
      return null;
    },
  };
}
