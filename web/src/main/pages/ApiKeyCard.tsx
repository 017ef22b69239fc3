// The key of the provider in use, stored encrypted; a key that cannot be one is refused with
// the reason, and stays in the field as typed.
import { KeyRound } from "lucide-preact";
import type { AppSettings } from "../../shared/settings";
import { ApiKeyField } from "../components/ApiKeyField";
import { Card } from "../components/Card";
import type { MainContext } from "../controller/context";
import { activeProviderName } from "../provider_view";

export type ApiKeyContext = Pick<MainContext, "showApiKey" | "setShowApiKey" | "updateApiKey">;

// `choice` counts the user's choices of a provider: the field starts afresh at each, so a key it
// refused is not shown for a provider it was not typed for.
export function ApiKeyCard({ settings, choice, ctx }: { settings: AppSettings; choice: number; ctx: ApiKeyContext }) {
  const provider = settings.activeProvider;
  return (
    <Card className="span-4 stretch" icon={KeyRound} title="API key" sub="Stored encrypted for your user account.">
      <ApiKeyField
        key={choice}
        control="api-key"
        label={`${activeProviderName(settings)} key`}
        provider={provider}
        stored={settings.apiKeys[provider] ?? ""}
        onKey={(key) => ctx.updateApiKey(provider, key)}
        reveal={{ shown: ctx.showApiKey, toggle: () => ctx.setShowApiKey(!ctx.showApiKey) }}
      />
    </Card>
  );
}
