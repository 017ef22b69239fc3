// One translation or refinement is one chat-completions request to an OpenAI-compatible provider.
// Callers that show the text as it is written get a streamed attempt first; whenever streaming
// fails or brings no content within 3 seconds, one plain request follows. Every failure comes
// back as one text for the activity log and the review popup; nothing here throws.

import { isInShell } from "./bridge";
import { systemContent, userContent, type RequestStyle } from "./prompts";
import {
  LocalDefaultBase,
  ProviderBases,
  defaultModelOf,
  isProviderId,
  normalizeBaseUrl,
  type ProviderId,
} from "./providers";
import { answerJson, answerStart, readableText } from "./provider_answer";
import { cleanPunctuation } from "./punctuation";
import { saveSettings, unlockSettings, type PromptSettings } from "./settings";
import { shellFetch } from "./shell_fetch";
import { StreamCutShort, readSseStream, type StreamOptions } from "./sse";

export type { StreamOptions } from "./sse";

export const FirstTokenLimitMs = 3000;
// The plain request has no limit of its own in the protocol, but one provider that never answers
// must not keep the program busy for good.
export const PlainRequestLimitMs = 120_000;
export const ProductSite = "https://kestro.dev";

export interface ProviderConfig {
  provider: ProviderId;
  apiKey: string;
  model: string;
  customBaseUrl?: string;
  sourceLang?: string;
  targetLang?: string;
  prompts?: PromptSettings;
  streamingEnabled?: boolean;
  cleanPunctuation?: boolean;
  style?: RequestStyle | null;
}

export interface ChatRequest {
  endpoint: string;
  headers: Record<string, string>;
  payload: { model: string; messages: { role: string; content: string }[]; temperature: number };
}

export interface CompletionResult {
  success: boolean;
  output: string;
  error?: string;
  aborted?: true;
}

// "cut": the stream ended with the model stopped at its output limit, so its text is no answer.
export type StreamOutcome =
  | { status: "ok"; output: string }
  | { status: "aborted" }
  | { status: "unsupported" }
  | { status: "cut" };

// A model stopped at its output limit (finish_reason "length") wrote only the start of the
// answer; pasted over the selection, the rest of the user's text would be gone without a word.
export const CutShortError =
  'LLM provider cut the answer short at the model\'s output limit (finish_reason "length").';

export type Fetcher = (
  url: string,
  init: { method: string; headers: Record<string, string>; body?: string; signal?: AbortSignal },
) => Promise<Response>;

// A base typed without its scheme ("localhost:1234/v1", as some servers print their address)
// makes no web address: the shell's client refuses it as outside its scope, which reads like a
// permission problem, and a browser names an unknown scheme. The failure says what to mend.
export function requireWebAddress(url: string): void {
  if (!/^https?:\/\//i.test(url)) {
    throw new TypeError(`the address ${url} does not start with http:// or https://`);
  }
}

// The shell's client inside the shell, the page's own outside it.
export function providerFetch(): Fetcher {
  const fetcher: Fetcher = isInShell() ? shellFetch : (url, init) => globalThis.fetch(url, init);
  return async (url, init) => {
    requireWebAddress(url);
    return fetcher(url, init);
  };
}

function messageOf(error: unknown): string {
  if (error instanceof Error) return error.message || String(error);
  return String(error);
}

// A value that is not text (a damaged or hand-edited settings document) counts as blank here.
function isBlank(text: unknown): boolean {
  return typeof text !== "string" || text.trim() === "";
}

function shown(value: unknown): string {
  return JSON.stringify(value) ?? String(value);
}

// What makes a configuration unusable before any request is made: a provider id this version
// does not know (null, or a newer version's) or a model id that is not text. The request would
// otherwise fail on the value itself, or quietly go to a provider or model the user never chose.
export function configProblem(config: ProviderConfig): string | null {
  const provider: unknown = config.provider;
  if (!isProviderId(provider)) {
    return `No provider chosen: the stored provider ${shown(provider)} is not one Kestro knows. Choose a provider on the Providers page.`;
  }
  const model: unknown = config.model;
  if (model !== undefined && model !== null && typeof model !== "string") {
    return `The model stored for '${provider.toUpperCase()}' is not a model id (${shown(model)}). Choose a model on the Providers page.`;
  }
  return null;
}

// The stored model id trimmed, or the fallback when it is absent or blank. A value that is not
// text is handed on as it is, for configProblem to name.
function storedModel(stored: unknown, fallback: () => string): string {
  if (typeof stored === "string") return stored.trim() !== "" ? stored.trim() : fallback();
  if (stored === undefined || stored === null) return fallback();
  return stored as string;
}

export function baseOf(provider: ProviderId, customBaseUrl?: string): string {
  return provider === "custom" ? normalizeBaseUrl(customBaseUrl, LocalDefaultBase) : ProviderBases[provider];
}

// Keys shorter than this are not real services' keys (those run to dozens of characters), and
// blanking so short a text out of a message would only garble it.
const MinMaskedKeyLength = 8;

// A provider's error answer may quote the key it refused in full; the text goes to the activity
// log and the Providers page, so every occurrence of the key is blanked out first.
export function withoutApiKey(text: string, apiKey: string | undefined): string {
  const key = (apiKey ?? "").trim();
  if (key.length < MinMaskedKeyLength) return text;
  return text.split(key).join("***");
}

export function requestHeaders(apiKey: string | undefined): Record<string, string> {
  const headers: Record<string, string> = { "Content-Type": "application/json" };
  if (!isBlank(apiKey)) headers["Authorization"] = `Bearer ${(apiKey as string).trim()}`;
  return headers;
}

export async function resolveProviderConfig(): Promise<ProviderConfig> {
  const settings = await unlockSettings();
  const common = {
    sourceLang: settings.sourceLang,
    targetLang: settings.targetLang,
    prompts: settings.prompts,
    streamingEnabled: settings.streamingEnabled,
    cleanPunctuation: settings.cleanPunctuation !== false,
  };
  if (settings.activeProvider === "custom" && settings.activeCustomPresetId) {
    const preset = settings.savedCustomProviders.find((p) => p.id === settings.activeCustomPresetId);
    if (preset) {
      const slotBase = settings.customBaseUrls.custom;
      return {
        provider: "custom",
        model: storedModel(settings.models.custom, () => storedModel(preset.model, () => defaultModelOf("custom"))),
        apiKey: settings.apiKeys.custom || preset.apiKey || "",
        customBaseUrl: !isBlank(slotBase) ? (slotBase as string).trim() : preset.baseUrl || LocalDefaultBase,
        ...common,
      };
    }
    saveSettings({ activeCustomPresetId: null });
  }
  const provider = settings.activeProvider;
  return {
    provider,
    model: storedModel(settings.models[provider], () => defaultModelOf(provider)),
    apiKey: settings.apiKeys[provider] ?? "",
    customBaseUrl: settings.customBaseUrls[provider] ?? ProviderBases[provider],
    ...common,
  };
}

export function buildChatRequest(input: string, config: ProviderConfig, mode = "translate"): ChatRequest {
  const system = systemContent(mode, {
    ...(config.sourceLang !== undefined ? { sourceLang: config.sourceLang } : {}),
    ...(config.targetLang !== undefined ? { targetLang: config.targetLang } : {}),
    ...(config.prompts !== undefined ? { prompts: config.prompts } : {}),
    style: config.style ?? null,
  });
  const messages = [
    ...(system === "" ? [] : [{ role: "system", content: system }]),
    { role: "user", content: userContent(input) },
  ];
  const headers = requestHeaders(config.apiKey);
  if (config.provider === "openrouter") {
    headers["HTTP-Referer"] = ProductSite;
    headers["X-Title"] = "Kestro Desktop Utility";
  }
  return {
    endpoint: baseOf(config.provider, config.customBaseUrl) + "/chat/completions",
    headers,
    payload: {
      model: isBlank(config.model) ? defaultModelOf(config.provider) : config.model.trim(),
      messages,
      temperature: config.style === "retry" ? 0.9 : 0.3,
    },
  };
}

export async function streamChatCompletion(
  endpoint: string,
  headers: Record<string, string>,
  payload: ChatRequest["payload"],
  options: StreamOptions,
): Promise<StreamOutcome> {
  const request = new AbortController();
  let gotToken = false;
  let userAborted = false;
  const signal = options.signal;
  const onAbort = () => {
    userAborted = true;
    request.abort();
  };
  if (signal?.aborted) return { status: "aborted" };
  signal?.addEventListener("abort", onAbort);
  const timer = setTimeout(() => {
    if (!gotToken) request.abort();
  }, FirstTokenLimitMs);
  try {
    const response = await providerFetch()(endpoint, {
      method: "POST",
      headers,
      body: JSON.stringify({ ...payload, stream: true }),
      signal: request.signal,
    });
    if (!response.ok) {
      await answerStart(response).catch(() => "");
      return { status: "unsupported" };
    }
    if (!response.body) return { status: "unsupported" };
    const text = await readSseStream(response.body, options, () => {
      gotToken = true;
      clearTimeout(timer);
    });
    return text.trim() !== "" ? { status: "ok", output: text } : { status: "unsupported" };
  } catch (error) {
    if (userAborted) return { status: "aborted" };
    return error instanceof StreamCutShort ? { status: "cut" } : { status: "unsupported" };
  } finally {
    clearTimeout(timer);
    signal?.removeEventListener("abort", onAbort);
  }
}

const Cancelled: CompletionResult = { success: false, output: "", error: "Cancelled.", aborted: true };

async function plainCompletion(
  input: string,
  request: ChatRequest,
  config: ProviderConfig,
  signal: AbortSignal | undefined,
): Promise<CompletionResult> {
  if (signal?.aborted) return { ...Cancelled };
  const controller = new AbortController();
  let timedOut = false;
  const onAbort = () => controller.abort();
  signal?.addEventListener("abort", onAbort);
  const timer = setTimeout(() => {
    timedOut = true;
    controller.abort();
  }, PlainRequestLimitMs);
  try {
    const response = await providerFetch()(request.endpoint, {
      method: "POST",
      headers: request.headers,
      body: JSON.stringify(request.payload),
      signal: controller.signal,
    });
    if (!response.ok) {
      const body = readableText(await answerStart(response), response.headers.get("Content-Type"));
      return {
        success: false,
        output: "",
        // The key goes before the cut, so no part of it is left at the end of the text.
        error: `Provider HTTP ${response.status}: ${withoutApiKey(body, config.apiKey).slice(0, 200)}`,
      };
    }
    const answer = (await answerJson(response)) as {
      choices?: { message?: { content?: unknown }; finish_reason?: unknown }[];
    };
    const raw = answer?.choices?.[0]?.message?.content;
    if (raw !== undefined && raw !== null && typeof raw !== "string") {
      throw new TypeError("the completion's content is not text");
    }
    const content = (raw ?? "").trim();
    if (content === "") {
      return { success: false, output: "", error: "LLM provider returned empty completion response." };
    }
    if (answer.choices?.[0]?.finish_reason === "length") return { success: false, output: "", error: CutShortError };
    return { success: true, output: config.cleanPunctuation === true ? cleanPunctuation(input, content) : content };
  } catch (error) {
    if (timedOut) {
      return {
        success: false,
        output: "",
        error: `LLM Request failed: the provider did not answer within ${PlainRequestLimitMs / 1000} seconds.`,
      };
    }
    if (signal?.aborted) return { ...Cancelled };
    return { success: false, output: "", error: `LLM Request failed: ${messageOf(error)}` };
  } finally {
    clearTimeout(timer);
    signal?.removeEventListener("abort", onAbort);
  }
}

export async function runCompletion(
  input: string,
  config: ProviderConfig,
  mode = "translate",
  streamOptions?: StreamOptions,
): Promise<CompletionResult> {
  try {
    return await completionSteps(input, config, mode, streamOptions);
  } catch (error) {
    // Every failure is a result: a caller that gets a throw logs it as its own exception.
    return { success: false, output: "", error: `LLM Request failed: ${messageOf(error)}` };
  }
}

async function completionSteps(
  input: string,
  config: ProviderConfig,
  mode: string,
  streamOptions: StreamOptions | undefined,
): Promise<CompletionResult> {
  const problem = configProblem(config);
  if (problem !== null) return { success: false, output: "", error: problem };
  if (config.provider !== "custom" && isBlank(config.apiKey)) {
    return {
      success: false,
      output: "",
      error: `No API Key set for '${config.provider.toUpperCase()}'. Please enter your API key in Settings.`,
    };
  }
  const request = buildChatRequest(input, config, mode);
  if (streamOptions && config.streamingEnabled !== false) {
    const outcome = await streamChatCompletion(request.endpoint, request.headers, request.payload, streamOptions);
    if (outcome.status === "ok") {
      return {
        success: true,
        output: config.cleanPunctuation === true ? cleanPunctuation(input, outcome.output) : outcome.output,
      };
    }
    if (outcome.status === "aborted") return { ...Cancelled };
    if (outcome.status === "cut") return { success: false, output: "", error: CutShortError };
  }
  const result = await plainCompletion(input, request, config, streamOptions?.signal);
  return result.error === undefined ? result : { ...result, error: withoutApiKey(result.error, config.apiKey) };
}
