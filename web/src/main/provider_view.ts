// What the Providers page, the Dashboard and the quick-start dialog show of the provider
// settings, and the checks of what the user types there.
import { DefaultModelLists, LatencyProbedProviders, LocalDefaultBase, ProviderBases, ProviderLabels, type ProviderId } from "../shared/providers";
import type { AppSettings, CustomProviderPreset } from "../shared/settings";

export function activePreset(settings: AppSettings): CustomProviderPreset | undefined {
  const id = settings.activeCustomPresetId;
  return id ? settings.savedCustomProviders.find((preset) => preset.id === id) : undefined;
}

// The active preset's name ("Custom" when it is gone) while one is set, else the provider's.
export function activeProviderName(settings: AppSettings): string {
  if (settings.activeCustomPresetId) return activePreset(settings)?.name ?? "Custom";
  return ProviderLabels[settings.activeProvider] ?? settings.activeProvider;
}

// A local model server needs no key; the services do. The Providers page and the quick start
// say the same of the same provider.
export function apiKeyPlaceholder(provider: ProviderId): string {
  return provider === "custom" ? "Optional" : "Paste your key";
}

export function isLatencyProbed(provider: ProviderId): boolean {
  return LatencyProbedProviders.includes(provider);
}

export function baseUrlInUse(settings: AppSettings): string {
  if (settings.activeProvider === "custom") return settings.customBaseUrls.custom || LocalDefaultBase;
  return ProviderBases[settings.activeProvider];
}

export function modelOptionLabel(
  provider: ProviderId,
  model: string,
  latency: Readonly<Record<string, number | null>>,
): string {
  if (!isLatencyProbed(provider) || !(model in latency)) return model;
  const ms = latency[model];
  return ms == null ? `${model}  ·  no response` : `${model}  ·  ${ms} ms`;
}

export function selectedModel(settings: AppSettings, models: readonly string[]): string {
  return settings.models[settings.activeProvider] || models[0] || "";
}

export function isDefaultList(provider: ProviderId, models: readonly string[]): boolean {
  const defaults = DefaultModelLists[provider] ?? []; // none for a provider a newer version stored
  return defaults.length === models.length && defaults.every((id, i) => id === models[i]);
}

export interface ModelNotes {
  error: string | null;
  suggested: boolean;
  timing: { done: number; total: number } | null;
  fastest: { model: string; ms: number } | null;
  refreshToTime: boolean;
}

// Which of the lines under the model picker show, in the order they are drawn.
export function modelNotes(
  provider: ProviderId,
  models: readonly string[],
  state: {
    isFetchingModels: boolean;
    modelFetchError: string | null;
    modelLatency: Readonly<Record<string, number | null>>;
    latencyProgress: { done: number; total: number } | null;
  },
): ModelNotes {
  const probed = isLatencyProbed(provider);
  const error = state.modelFetchError && !state.isFetchingModels ? state.modelFetchError : null;
  const defaults = isDefaultList(provider, models);
  const timedModel = models.find((id) => typeof state.modelLatency[id] === "number");
  const timing = probed && state.latencyProgress ? state.latencyProgress : null;
  return {
    error,
    suggested: !state.modelFetchError && defaults && !state.isFetchingModels,
    timing,
    fastest:
      probed && !state.latencyProgress && timedModel !== undefined
        ? { model: timedModel, ms: state.modelLatency[timedModel] as number }
        : null,
    refreshToTime:
      probed && !state.latencyProgress && timedModel === undefined && !defaults && !state.modelFetchError,
  };
}

export type TestTone = "danger" | "pending" | "success";

export function testOutputTone(text: string): TestTone {
  if (text.startsWith("Error") || text.startsWith("Please")) return "danger";
  return text.endsWith("...") ? "pending" : "success";
}

export function newPresetId(now: number = Date.now(), random: number = Math.random()): string {
  const fraction = random.toString(36).split(".")[1] ?? "";
  return `cp_${now}_${fraction.slice(0, 5)}`;
}

// A pasted key with blanks or line breaks inside is a copying mistake, and a line break would end
// up inside the request's Authorization header; blanks at its ends are left to the request,
// which trims them.
export function apiKeyProblem(key: string): string | null {
  return /\s/.test(key.trim()) ? "An API key has no spaces or line breaks inside. Paste it again as one piece." : null;
}

// The custom base must be an http(s) address that ends before the request paths Kestro adds.
export function baseUrlProblem(url: string): string | null {
  const text = url.trim();
  if (text === "") return null;
  let parsed: URL;
  try {
    parsed = new URL(text);
  } catch {
    return "Enter a full address starting with http:// or https://.";
  }
  if (parsed.protocol !== "http:" && parsed.protocol !== "https:") {
    return "Only http:// and https:// addresses can be used.";
  }
  if (/\/(chat\/completions|completions|chat|models)\/*$/.test(parsed.pathname)) {
    return "Enter the base only (it usually ends in /v1): Kestro adds /chat/completions and /models itself.";
  }
  if (parsed.search || parsed.hash) return "The base URL cannot carry a query or fragment.";
  return null;
}
