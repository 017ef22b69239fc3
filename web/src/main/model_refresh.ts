// The Providers page's model-list refresh: fetch the active provider's list, keep the chat
// models, time each one from this computer where the provider is timed, and store the list with
// a selection. Everything it touches comes in through ports, so it runs the same under test.
import type { ModelListResult } from "../shared/models";
import { isChatModel } from "../shared/models";
import type { ProviderId } from "../shared/providers";
import type { AppSettings, SettingsPatch } from "../shared/settings";
import type { AddLog, LatencyProgress } from "./controller/context";
import { isLatencyProbed } from "./provider_view";

export const ProbeWorkers = 3;
export const ProbeLimitMs = 8000;
// A listing far beyond any real provider's is cut here, so one odd answer cannot start
// thousands of probes or fill the settings storage.
export const MaxListedModels = 500;

export interface RefreshPorts {
  settings: () => AppSettings;
  fetchModelList: (provider: ProviderId, apiKey: string, base?: string) => Promise<ModelListResult>;
  probeModelLatency: (provider: ProviderId, apiKey: string, model: string, base?: string, limitMs?: number) => Promise<number | null>;
  saveSettings: (patch: SettingsPatch) => AppSettings;
  setSettings: (settings: AppSettings) => void;
  setIsFetchingModels: (busy: boolean) => void;
  setModelLatency: (latency: Record<string, number | null>) => void;
  setLatencyProgress: (progress: LatencyProgress | null) => void;
  setModelFetchError: (error: string | null) => void;
  addLog: AddLog;
}

export function refreshErrorText(reason: string, apiKey: string, provider: ProviderId): string {
  if (reason.includes("HTTP 401") || reason.includes("HTTP 403")) {
    return "The API key was refused. Check the key above, then refresh.";
  }
  if (apiKey.trim() === "" && provider !== "custom") return "Add an API key above, then refresh.";
  return `Could not load the model list (${reason}).`;
}

// Fastest first; untimed models last; equal times and the untimed keep their list order.
export function sortByLatency(models: readonly string[], latency: Readonly<Record<string, number | null>>): string[] {
  const time = (id: string) => latency[id] ?? Number.POSITIVE_INFINITY;
  return models
    .map((id, index) => ({ id, index }))
    .sort((a, b) => time(a.id) - time(b.id) || a.index - b.index)
    .map((entry) => entry.id);
}

async function timeModels(
  ports: RefreshPorts,
  provider: ProviderId,
  apiKey: string,
  base: string | undefined,
  models: readonly string[],
): Promise<Record<string, number | null>> {
  const results: Record<string, number | null> = {};
  const queue = [...models];
  let done = 0;
  ports.setLatencyProgress({ done, total: models.length });
  const worker = async () => {
    for (let id = queue.shift(); id !== undefined; id = queue.shift()) {
      results[id] = await ports.probeModelLatency(provider, apiKey, id, base, ProbeLimitMs);
      done += 1;
      ports.setLatencyProgress({ done, total: models.length });
      ports.setModelLatency({ ...results });
    }
  };
  await Promise.all(Array.from({ length: ProbeWorkers }, worker));
  ports.setLatencyProgress(null);
  return results;
}

export async function refreshModels(ports: RefreshPorts): Promise<void> {
  const start = ports.settings();
  const provider = start.activeProvider;
  const apiKey = start.apiKeys[provider] ?? "";
  const base = start.customBaseUrls[provider];
  const upper = provider.toUpperCase();

  ports.setIsFetchingModels(true);
  ports.setModelLatency({});
  ports.setModelFetchError(null);
  ports.addLog(`Fetching available models for '${upper}'...`, "info");

  const answer = await ports.fetchModelList(provider, apiKey, base);
  let models = answer.success ? answer.models.filter(isChatModel) : [];
  if (!answer.success || models.length === 0) {
    ports.setIsFetchingModels(false);
    const reason = answer.error || "no chat models returned";
    ports.setModelFetchError(refreshErrorText(reason, apiKey, provider));
    ports.addLog(`Could not fetch model list: ${reason}`, "error");
    return;
  }
  if (models.length > MaxListedModels) {
    ports.addLog(`Kept the first ${MaxListedModels} of ${models.length} models`, "info");
    models = models.slice(0, MaxListedModels);
  }

  if (isLatencyProbed(provider)) {
    const latency = await timeModels(ports, provider, apiKey, base, models);
    models = sortByLatency(models, latency);
    const fastest = models[0];
    const ms = fastest === undefined ? null : latency[fastest];
    if (fastest !== undefined && typeof ms === "number") {
      ports.addLog(`Fastest model: ${fastest} (${ms} ms)`, "success");
    }
  }
  ports.setIsFetchingModels(false);

  const current = ports.settings();
  const selected = current.models[provider];
  const selection = selected && models.includes(selected) ? selected : (models[0] ?? "");
  ports.setSettings(
    ports.saveSettings({
      cachedModelLists: { ...current.cachedModelLists, [provider]: models },
      models: { ...current.models, [provider]: selection },
    }),
  );
  ports.addLog(`Fetched ${models.length} models for '${upper}'`, "success");
}
