// A provider's model list, fetched from its listing endpoint in any of the answer shapes servers
// use, the filter that keeps chat models, and a one-token probe of a model's response time.

import { baseOf, providerFetch, requestHeaders, withoutApiKey } from "./completion";
import { answerJson, answerText } from "./provider_answer";
import { DefaultModelLists, type ProviderId } from "./providers";

export interface ModelListResult {
  success: boolean;
  models: string[];
  error?: string;
}

const NotChat = ["whisper", "tts", "orpheus", "playai", "guard", "embed", "moderation", "transcribe"];

export function isChatModel(modelId: string): boolean {
  const id = modelId.toLowerCase();
  return !NotChat.some((word) => id.includes(word));
}

function firstText(element: Record<string, unknown>, members: string[]): string {
  for (const member of members) {
    const value = element[member];
    if (typeof value === "string" && value !== "") return value;
  }
  return "";
}

// The ids of a listing answer. An element that gives no id (null, a number, a record without
// one) is left out: one odd entry must not cost the user every other model the server lists.
export function modelIdsOf(body: unknown): string[] {
  let elements: unknown[] = [];
  let members: string[] = [];
  const record = body as Record<string, unknown> | null;
  if (record && !Array.isArray(record) && Array.isArray(record["data"])) {
    elements = record["data"];
    members = ["id", "name", "model"];
  } else if (record && !Array.isArray(record) && Array.isArray(record["models"])) {
    elements = record["models"];
    members = ["name", "id", "model"];
  } else if (Array.isArray(body)) {
    elements = body;
    members = ["id", "name"];
  }
  const ids = elements.map((element) => {
    if (typeof element === "string") return Array.isArray(body) ? element : "";
    if (element === null || typeof element !== "object" || Array.isArray(element)) return "";
    return firstText(element as Record<string, unknown>, members);
  });
  return [...new Set(ids.filter((id) => id !== ""))];
}

function candidateUrls(provider: ProviderId, customBaseUrl?: string): string[] {
  const base = baseOf(provider, customBaseUrl);
  if (provider !== "custom") return [base + "/models"];
  const root = base.endsWith("/v1") ? base.slice(0, -"/v1".length) : base;
  return [base + "/models", root + "/api/tags", root + "/models"];
}

// The listing has no limit of its own in the protocol, but a provider that accepts the request
// and never answers must not leave the refresh running (and its button disabled) for good.
export const ModelListLimitMs = 30_000;

// One candidate's list, headers and body both within the limit; throws on any failure.
async function listAt(url: string, apiKey: string): Promise<{ status?: number; ids: string[] }> {
  const controller = new AbortController();
  let timedOut = false;
  const timer = setTimeout(() => {
    timedOut = true;
    controller.abort();
  }, ModelListLimitMs);
  try {
    const response = await providerFetch()(url, {
      method: "GET",
      headers: requestHeaders(apiKey),
      signal: controller.signal,
    });
    if (!response.ok) {
      await response.body?.cancel().catch(() => undefined);
      return { status: response.status, ids: [] };
    }
    return { ids: modelIdsOf(await answerJson(response)) };
  } catch (error) {
    if (timedOut) throw new Error(`${url} did not answer within ${ModelListLimitMs / 1000} seconds`);
    throw error;
  } finally {
    clearTimeout(timer);
  }
}

export async function fetchModelList(
  provider: ProviderId,
  apiKey: string,
  customBaseUrl?: string,
): Promise<ModelListResult> {
  let lastError = "";
  for (const url of candidateUrls(provider, customBaseUrl)) {
    try {
      const { status, ids } = await listAt(url, apiKey);
      if (status !== undefined) {
        lastError = `HTTP ${status} from ${url}`;
        continue;
      }
      if (ids.length > 0) return { success: true, models: ids };
    } catch (error) {
      lastError = withoutApiKey(error instanceof Error && error.message ? error.message : String(error), apiKey);
    }
  }
  return {
    success: false,
    models: [...DefaultModelLists[provider]],
    error: lastError || "Failed to fetch model list from provider endpoints.",
  };
}

// Whole milliseconds to a one-token answer, body included; null for any failure or past the limit.
export async function probeModelLatency(
  provider: ProviderId,
  apiKey: string,
  model: string,
  customBaseUrl?: string,
  limitMs = 8000,
): Promise<number | null> {
  const controller = new AbortController();
  const timer = setTimeout(() => controller.abort(), limitMs);
  const started = performance.now();
  try {
    const response = await providerFetch()(baseOf(provider, customBaseUrl) + "/chat/completions", {
      method: "POST",
      headers: requestHeaders(apiKey),
      body: JSON.stringify({
        model,
        messages: [{ role: "user", content: "Hi" }],
        max_tokens: 1,
        temperature: 0,
        stream: false,
      }),
      signal: controller.signal,
    });
    await answerText(response);
    return response.ok ? Math.round(performance.now() - started) : null;
  } catch {
    return null;
  } finally {
    clearTimeout(timer);
  }
}
