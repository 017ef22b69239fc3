// What the front end knows about the providers text can be sent to: ids and names, the
// OpenAI-compatible base of each, the built-in model lists and the model ids no longer offered.
// Nothing here changes at run time.

export const ProviderIds = ["groq", "openai", "openrouter", "gemini", "custom"] as const;
export type ProviderId = (typeof ProviderIds)[number];

export const ProviderLabels: Readonly<Record<ProviderId, string>> = {
  groq: "Groq",
  openai: "OpenAI",
  openrouter: "OpenRouter",
  gemini: "Gemini",
  custom: "Custom",
};

// A local model server on this machine: the custom slot's default.
export const LocalDefaultBase = "http://127.0.0.1:11434/v1";

// Bases never end in "/": request paths such as "/chat/completions" are appended to them.
export const ProviderBases: Readonly<Record<ProviderId, string>> = {
  groq: "https://api.groq.com/openai/v1",
  openai: "https://api.openai.com/v1",
  openrouter: "https://openrouter.ai/api/v1",
  gemini: "https://generativelanguage.googleapis.com/v1beta/openai",
  custom: LocalDefaultBase,
};

// The first entry of each list is the provider's default model.
export const DefaultModelLists: Readonly<Record<ProviderId, readonly string[]>> = {
  groq: ["openai/gpt-oss-120b", "openai/gpt-oss-20b"],
  openai: ["gpt-4o-mini", "gpt-4o", "gpt-4-turbo", "gpt-3.5-turbo"],
  openrouter: [
    "meta-llama/llama-3.3-70b-instruct",
    "anthropic/claude-3.5-haiku",
    "deepseek/deepseek-r1",
    "google/gemini-2.0-flash-001",
  ],
  gemini: ["gemini-2.0-flash", "gemini-1.5-flash", "gemini-1.5-pro"],
  custom: ["llama3", "mistral", "qwen2.5-coder", "local-model"],
};

// A provider id this version does not know (stored by a newer one) has no default model.
export function defaultModelOf(provider: ProviderId): string {
  return DefaultModelLists[provider]?.[0] ?? "";
}

// Groq model ids that stored settings must no longer select or list.
export const RetiredModels: readonly string[] = [
  "llama-3.3-70b-versatile",
  "llama-3.1-8b-instant",
  "llama3-70b-8192",
  "mixtral-8x7b-32768",
  "gemma2-9b-it",
];

// Providers whose model lists are ordered by a measured response time.
export const LatencyProbedProviders: readonly ProviderId[] = ["groq"];

export function isProviderId(value: unknown): value is ProviderId {
  return typeof value === "string" && (ProviderIds as readonly string[]).includes(value);
}

// The base of a URL the user typed: trimmed, without final slashes, and without a completions
// path pasted after it. The text is not parsed as a URL.
export function normalizeBaseUrl(url: unknown, fallback = LocalDefaultBase): string {
  // Not text: a damaged settings document; no address can be made of it.
  if (typeof url !== "string" || url.trim() === "") return fallback;
  let base = url.trim().replace(/\/+$/, "");
  for (const ending of ["/chat/completions", "/completions", "/chat"]) {
    if (base.endsWith(ending)) base = base.slice(0, -ending.length);
  }
  return base;
}
