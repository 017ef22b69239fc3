// The quick-start dialog's working copy of the settings: a provider choice changes only the
// copy; the key typed is stored with the copy at once.
import type { ProviderId } from "../shared/providers";
import type { AppSettings } from "../shared/settings";

export const OnboardingProviders: readonly ProviderId[] = ["groq", "openai", "gemini", "openrouter", "custom"];

// A built-in provider chosen here ends the custom preset that may be active, as the Providers
// page does: otherwise the Dashboard would keep naming the preset while requests go elsewhere.
export function chooseOnboardingProvider(copy: AppSettings, provider: ProviderId): AppSettings {
  return {
    ...copy,
    activeProvider: provider,
    activeCustomPresetId: provider === "custom" ? copy.activeCustomPresetId : null,
  };
}

export function withOnboardingKey(copy: AppSettings, key: string): AppSettings {
  return { ...copy, apiKeys: { ...copy.apiKeys, [copy.activeProvider]: key } };
}
