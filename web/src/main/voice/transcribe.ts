// The speech-to-text client: one multipart POST of the recording to the provider's
// "/audio/transcriptions". Never throws; the answer says what went wrong.

import { isInShell } from "../../shared/bridge";
import { configProblem, requireWebAddress, withoutApiKey, type ProviderConfig } from "../../shared/completion";
import { answerJson, answerText, readableText } from "../../shared/provider_answer";
import { LocalDefaultBase, normalizeBaseUrl, ProviderBases } from "../../shared/providers";
import { shellFetch } from "../../shared/shell_fetch";

export interface TranscriptionResult {
  success: boolean;
  text: string;
  error?: string;
}

export type TranscribeFetch = (
  url: string,
  init: { method: string; headers: Record<string, string>; body: FormData; signal: AbortSignal | null },
) => Promise<Response>;

function transcriptionFetch(): TranscribeFetch {
  return isInShell() ? shellFetch : (url, init) => globalThis.fetch(url, init);
}

export function transcriptionEndpoint(config: ProviderConfig): string {
  const base =
    config.provider === "custom"
      ? normalizeBaseUrl(config.customBaseUrl, LocalDefaultBase)
      : (ProviderBases[config.provider] ?? ProviderBases.groq);
  return `${base}/audio/transcriptions`;
}

export function transcriptionModel(config: ProviderConfig): string {
  return config.provider === "openai" ? "whisper-1" : "whisper-large-v3-turbo";
}

export async function transcribeAudio(
  recording: Blob,
  config: ProviderConfig,
  fileName = "recording.webm",
  fetcher: TranscribeFetch = transcriptionFetch(),
  signal?: AbortSignal,
): Promise<TranscriptionResult> {
  // A provider this version does not know would otherwise fail on its name, or send the
  // recording to the fallback provider's address, which the user never chose. The chat model
  // plays no part in a transcription.
  const problem = configProblem({ ...config, model: "" });
  if (problem !== null) return { success: false, text: "", error: problem };
  const key = (config.apiKey ?? "").trim();
  if (config.provider !== "custom" && key === "") {
    return {
      success: false,
      text: "",
      error: `No API Key set for '${config.provider.toUpperCase()}'. Please configure API key in Settings.`,
    };
  }
  try {
    const form = new FormData();
    form.append("file", recording, fileName);
    form.append("model", transcriptionModel(config));
    form.append("response_format", "json");
    const endpoint = transcriptionEndpoint(config);
    requireWebAddress(endpoint);
    const response = await fetcher(endpoint, {
      method: "POST",
      headers: { Authorization: `Bearer ${key}` },
      body: form,
      signal: signal ?? null,
    });
    if (response.status < 200 || response.status > 299) {
      const body = withoutApiKey(readableText(await answerText(response), response.headers.get("Content-Type")), key);
      return { success: false, text: "", error: `Whisper API Error (${response.status}): ${body}` };
    }
    const answer = (await answerJson(response)) as { text?: unknown };
    return { success: true, text: typeof answer?.text === "string" ? answer.text : "" };
  } catch (error) {
    const message = error instanceof Error ? error.message : String(error);
    return { success: false, text: "", error: `Whisper network exception: ${withoutApiKey(message, key)}` };
  }
}
