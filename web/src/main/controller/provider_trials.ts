// The Providers page's two network operations that live in the controller: refreshing the active
// provider's model list (timing each model where the provider is latency-probed) and the one
// trial translation of its "Try it" box.

import { runCompletion, type CompletionResult, type ProviderConfig } from "../../shared/completion";
import { fetchModelList, isChatModel, probeModelLatency, type ModelListResult } from "../../shared/models";
import { LatencyProbedProviders, type ProviderId } from "../../shared/providers";
import type { AppSettings, SettingsPatch } from "../../shared/settings";
import type { AddLog, LatencyProgress } from "./context";

export interface TrialPorts {
  current: () => AppSettings;
  save: (patch: SettingsPatch) => AppSettings;
  show: (settings: AppSettings) => void;
  addLog: AddLog;
  setIsFetchingModels: (fetching: boolean) => void;
  setModelLatency: (latency: Record<string, number | null>) => void;
  setLatencyProgress: (progress: LatencyProgress | null) => void;
  setModelFetchError: (error: string | null) => void;
  setTestOutput: (text: string) => void;
  testInput: () => string;
  fetchModelList?: (provider: ProviderId, key: string, base?: string) => Promise<ModelListResult>;
  probeModelLatency?: (provider: ProviderId, key: string, model: string, base?: string, limitMs?: number) => Promise<number | null>;
  runCompletion?: (input: string, config: ProviderConfig, mode: string) => Promise<CompletionResult>;
}

const ProbeLimitMs = 8000;
const ProbeWorkers = 3;
// A listing far beyond any real provider's is cut here, so one odd answer cannot start
// thousands of probes or fill the settings storage.
export const MaxListedModels = 500;

async function timeModels(ports: TrialPorts, provider: ProviderId, key: string, base: string | undefined, ids: string[]) {
  const probe = ports.probeModelLatency ?? probeModelLatency;
  const times: Record<string, number | null> = {};
  const queue = [...ids];
  let done = 0;
  ports.setLatencyProgress({ done, total: ids.length });
  const worker = async () => {
    for (let id = queue.shift(); id !== undefined; id = queue.shift()) {
      times[id] = await probe(provider, key, id, base, ProbeLimitMs);
      done += 1;
      ports.setLatencyProgress({ done, total: ids.length });
      ports.setModelLatency({ ...times });
    }
  };
  await Promise.all(Array.from({ length: ProbeWorkers }, worker));
  ports.setLatencyProgress(null);
  const rank = (id: string) => times[id] ?? Number.POSITIVE_INFINITY;
  // Array.prototype.sort is stable: equal times keep their list order.
  const sorted = [...ids].sort((a, b) => rank(a) - rank(b));
  const fastest = sorted[0];
  const fastestTime = fastest !== undefined ? times[fastest] : null;
  if (fastest !== undefined && fastestTime != null) {
    ports.addLog(`Fastest model: ${fastest} (${fastestTime} ms)`, "success");
  }
  return sorted;
}

export async function handleFetchModels(ports: TrialPorts): Promise<void> {
  const settings = ports.current();
  const provider = settings.activeProvider;
  const key = settings.apiKeys[provider] ?? "";
  const base = settings.customBaseUrls[provider];
  ports.setIsFetchingModels(true);
  ports.setModelLatency({});
  ports.setModelFetchError(null);
  ports.addLog(`Fetching available models for '${provider.toUpperCase()}'...`, "info");
  const answer = await (ports.fetchModelList ?? fetchModelList)(provider, key, base);
  let ids = answer.success ? answer.models.filter(isChatModel) : [];
  if (ids.length === 0) {
    ports.setIsFetchingModels(false);
    const reason = (answer.success ? "" : answer.error) || "no chat models returned";
    ports.setModelFetchError(
      reason.includes("HTTP 401") || reason.includes("HTTP 403")
        ? "The API key was refused. Check the key above, then refresh."
        : key.trim() === "" && provider !== "custom"
          ? "Add an API key above, then refresh."
          : `Could not load the model list (${reason}).`,
    );
    ports.addLog(`Could not fetch model list: ${reason}`, "error");
    return;
  }
  if (ids.length > MaxListedModels) {
    ports.addLog(`Kept the first ${MaxListedModels} of ${ids.length} models`, "info");
    ids = ids.slice(0, MaxListedModels);
  }
  if (LatencyProbedProviders.includes(provider)) ids = await timeModels(ports, provider, key, base, ids);
  ports.setIsFetchingModels(false);
  const selected = ports.current().models[provider];
  const selection = ids.includes(selected) ? selected : (ids[0] ?? "");
  ports.show(
    ports.save({
      cachedModelLists: { [provider]: ids },
      models: { [provider]: selection },
    }),
  );
  ports.addLog(`Fetched ${ids.length} models for '${provider.toUpperCase()}'`, "success");
}

// The latest "Try it" run: one the user has started again meanwhile (after mending a base that
// never answered, say) must not write its late outcome over the newer one's.
let latestTrial = 0;

export async function handleTestLLMCall(ports: TrialPorts): Promise<void> {
  const trial = ++latestTrial;
  const settings = ports.current();
  const provider = settings.activeProvider;
  const apiKey = settings.apiKeys[provider] ?? "";
  if (provider !== "custom" && apiKey === "") {
    ports.setTestOutput(`Please enter your ${provider.toUpperCase()} API key first!`);
    return;
  }
  ports.setTestOutput("Translating with AI...");
  const config: ProviderConfig = {
    provider,
    apiKey,
    model: settings.models[provider],
    sourceLang: settings.sourceLang,
    targetLang: settings.targetLang,
    prompts: settings.prompts,
  };
  const base = settings.customBaseUrls[provider];
  if (base !== undefined) config.customBaseUrl = base;
  const result = await (ports.runCompletion ?? runCompletion)(ports.testInput(), config, "translate");
  const current = trial === latestTrial;
  if (result.success) {
    if (current) ports.setTestOutput(result.output);
    ports.addLog(`AI Test Success: "${result.output}"`, "success");
  } else {
    if (current) ports.setTestOutput(`Error: ${result.error ?? ""}`);
    ports.addLog(`AI Test Error: ${result.error ?? ""}`, "error");
  }
}
