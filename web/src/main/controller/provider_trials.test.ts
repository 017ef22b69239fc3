import { describe, expect, it, vi } from "vitest";
import type { ModelListResult } from "../../shared/models";
import type { ProviderId } from "../../shared/providers";
import { settingsDefaults, type AppSettings, type SettingsPatch } from "../../shared/settings";
import type { CompletionResult } from "../../shared/completion";
import { MaxListedModels, handleFetchModels, handleTestLLMCall } from "./provider_trials";

// A refresh against a scripted provider; the store is a plain object the patches merge into.
function harness(opts: {
  provider?: ProviderId;
  key?: string;
  answer: ModelListResult;
  latency?: Record<string, number | null>;
  selected?: string;
}) {
  let stored: AppSettings = settingsDefaults();
  const provider = opts.provider ?? "groq";
  stored.activeProvider = provider;
  stored.apiKeys[provider] = opts.key ?? "k";
  if (opts.selected !== undefined) stored.models[provider] = opts.selected;
  const logs: [string, string | undefined][] = [];
  const state = { error: null as string | null, fetching: false, progress: [] as unknown[], latency: {} as Record<string, number | null> };
  let inFlight = 0;
  let maxInFlight = 0;
  const probe = vi.fn(async (_p: ProviderId, _k: string, model: string) => {
    inFlight += 1;
    maxInFlight = Math.max(maxInFlight, inFlight);
    await new Promise((resolve) => setTimeout(resolve, 1));
    inFlight -= 1;
    return opts.latency?.[model] ?? null;
  });
  const saves: SettingsPatch[] = [];
  const ports = {
    current: () => stored,
    fetchModelList: vi.fn(async () => opts.answer),
    probeModelLatency: probe,
    save: (patch: SettingsPatch) => {
      saves.push(patch);
      const merged = { ...stored } as unknown as Record<string, unknown>;
      for (const [key, value] of Object.entries(patch)) {
        const old = merged[key];
        merged[key] = old && typeof old === "object" && !Array.isArray(old) ? { ...old, ...(value as object) } : value;
      }
      stored = merged as unknown as AppSettings;
      return stored;
    },
    show: (next: AppSettings) => {
      stored = next;
    },
    setTestOutput: () => undefined,
    testInput: () => "",
    setIsFetchingModels: (busy: boolean) => {
      state.fetching = busy;
    },
    setModelLatency: (latency: Record<string, number | null>) => {
      state.latency = latency;
    },
    setLatencyProgress: (progress: unknown) => {
      state.progress.push(progress);
    },
    setModelFetchError: (error: string | null) => {
      state.error = error;
    },
    addLog: (message: string, type?: string) => {
      logs.push([message, type]);
    },
  };
  return { ports, logs, state, saves, probe, stored: () => stored, maxInFlight: () => maxInFlight };
}

describe("handleFetchModels", () => {
  it("times a groq list, stores it fastest first and selects the fastest", async () => {
    const h = harness({
      answer: { success: true, models: ["a", "b", "whisper-large-v3", "c"] },
      latency: { a: 300, b: null, c: 120 },
      selected: "gone",
    });
    await handleFetchModels(h.ports);
    expect(h.stored().cachedModelLists.groq).toEqual(["c", "a", "b"]);
    expect(h.stored().models.groq).toBe("c");
    expect(h.logs).toContainEqual(["Fastest model: c (120 ms)", "success"]);
    expect(h.logs.at(-1)).toEqual(["Fetched 3 models for 'GROQ'", "success"]);
    expect(h.state.latency).toEqual({ a: 300, b: null, c: 120 });
    expect(h.state.progress.at(0)).toEqual({ done: 0, total: 3 });
    expect(h.state.progress.at(-1)).toBeNull();
    expect(h.state.fetching).toBe(false);
  });

  it("keeps a selection that is still listed, and the order when nothing answers", async () => {
    const h = harness({ answer: { success: true, models: ["x", "y", "z"] }, selected: "y" });
    await handleFetchModels(h.ports);
    expect(h.stored().cachedModelLists.groq).toEqual(["x", "y", "z"]);
    expect(h.stored().models.groq).toBe("y");
    expect(h.logs.some(([message]) => message.startsWith("Fastest model"))).toBe(false);
  });

  it("never has more than three probes in flight", async () => {
    const models = Array.from({ length: 10 }, (_, i) => `m${i}`);
    const h = harness({ answer: { success: true, models } });
    await handleFetchModels(h.ports);
    expect(h.probe).toHaveBeenCalledTimes(10);
    expect(h.maxInFlight()).toBe(3);
  });

  it("keeps list order among equal times and among the unanswered", async () => {
    const h = harness({
      answer: { success: true, models: ["a", "b", "c", "d", "e"] },
      latency: { a: null, b: 50, c: 50, d: 10, e: null },
    });
    await handleFetchModels(h.ports);
    expect(h.stored().cachedModelLists.groq).toEqual(["d", "b", "c", "a", "e"]);
  });

  it("does not time providers other than groq", async () => {
    const h = harness({ provider: "openai", answer: { success: true, models: ["gpt-b", "gpt-a"] } });
    await handleFetchModels(h.ports);
    expect(h.probe).not.toHaveBeenCalled();
    expect(h.stored().cachedModelLists.openai).toEqual(["gpt-b", "gpt-a"]);
    expect(h.state.progress).toEqual([]);
  });

  it.each<[string, ProviderId, string, ModelListResult, string]>([
    ["a refused key", "groq", "", { success: false, models: [], error: "HTTP 401 from u" }, "The API key was refused. Check the key above, then refresh."],
    ["a forbidden key", "openai", "k", { success: false, models: [], error: "HTTP 403 from u" }, "The API key was refused. Check the key above, then refresh."],
    ["no key for a built-in provider", "groq", "  ", { success: false, models: [], error: "network down" }, "Add an API key above, then refresh."],
    ["no key for a custom server", "custom", "", { success: false, models: [], error: "network down" }, "Could not load the model list (network down)."],
    ["only non-chat models", "groq", "k", { success: true, models: ["whisper-1", "tts-1"] }, "Could not load the model list (no chat models returned)."],
  ])("reports %s in the page and keeps the stored list", async (_what, provider, key, answer, shown) => {
    const h = harness({ provider, key, answer });
    const before = [...h.stored().cachedModelLists[provider]];
    await handleFetchModels(h.ports);
    expect(h.state.error).toBe(shown);
    expect(h.saves).toEqual([]);
    expect(h.stored().cachedModelLists[provider]).toEqual(before);
    expect(h.logs.at(-1)?.[0]).toMatch(/^Could not fetch model list: /);
    expect(h.state.fetching).toBe(false);
  });

  it("cuts an enormous listing before timing or storing it", async () => {
    const models = Array.from({ length: MaxListedModels + 700 }, (_, i) => `model-${i}`);
    const h = harness({ provider: "openrouter", answer: { success: true, models } });
    await handleFetchModels(h.ports);
    expect(h.stored().cachedModelLists.openrouter).toHaveLength(MaxListedModels);
    expect(h.logs).toContainEqual([`Kept the first ${MaxListedModels} of ${models.length} models`, "info"]);
  });
});

describe("handleTestLLMCall", () => {
  it("shows the newest run's outcome when an older run ends after it", async () => {
    const h = harness({ provider: "custom", answer: { success: true, models: [] } });
    const shown: string[] = [];
    const pending: ((result: CompletionResult) => void)[] = [];
    const ports = {
      ...h.ports,
      setTestOutput: (text: string) => void shown.push(text),
      runCompletion: () => new Promise<CompletionResult>((resolve) => void pending.push(resolve)),
    };
    const stale = handleTestLLMCall(ports); // a base that does not answer
    const fresh = handleTestLLMCall(ports); // started again after mending it
    pending[1]?.({ success: true, output: "Halo dunia" });
    await fresh;
    pending[0]?.({ success: false, output: "", error: "LLM Request failed: no answer" });
    await stale;
    expect(shown.at(-1)).toBe("Halo dunia");
    expect(h.logs).toContainEqual(["AI Test Error: LLM Request failed: no answer", "error"]);
  });
});
