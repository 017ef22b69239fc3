// The Providers page's first card: the built-in providers, a new custom endpoint, and the
// endpoints the user saved, each with its delete button.
import { Plus, X } from "lucide-preact";
import type { ProviderId } from "../../shared/providers";
import type { AppSettings, CustomProviderPreset } from "../../shared/settings";
import { Card } from "../components/Card";
import { ProviderPicker, type ProviderChoice } from "../components/ProviderPicker";

const ProviderTiles: ProviderChoice[] = [
  { id: "groq", note: "Fast, free tier" },
  { id: "openai", note: "GPT models" },
  { id: "openrouter", note: "Many models, one key" },
  { id: "gemini", note: "Google" },
  {
    id: "custom",
    note: "Any OpenAI-compatible URL",
    name: (
      <>
        <Plus size={14} aria-hidden="true" /> New custom
      </>
    ),
  },
];

export function ProviderChoiceCard({
  settings,
  onChooseProvider,
  onChoosePreset,
  onDeletePreset,
}: {
  settings: AppSettings;
  onChooseProvider: (id: ProviderId) => void;
  onChoosePreset: (preset: CustomProviderPreset) => void;
  onDeletePreset: (preset: CustomProviderPreset) => void;
}) {
  const provider = settings.activeProvider;
  const presetActive = Boolean(settings.activeCustomPresetId);
  return (
    <Card className="span-8" title="Provider" sub="Kestro sends your selected text to this service.">
      <ProviderPicker
        layout="tiles"
        choices={ProviderTiles}
        chosen={presetActive ? null : provider}
        onChoose={onChooseProvider}
      >
        {settings.savedCustomProviders.map((preset) => (
          <div class="tile-wrap" key={preset.id}>
            <button
              type="button"
              class="tile"
              data-preset={preset.id}
              aria-pressed={provider === "custom" && settings.activeCustomPresetId === preset.id ? "true" : "false"}
              onClick={() => onChoosePreset(preset)}
            >
              <span class="tile-name" title={preset.name}>
                {preset.name}
              </span>
              <span class="tile-note" title={`Custom · ${preset.model || "no model"}`}>
                Custom · {preset.model || "no model"}
              </span>
            </button>
            <button
              type="button"
              class="tile-remove"
              title={`Delete ${preset.name}`}
              aria-label={`Delete ${preset.name}`}
              onClick={() => onDeletePreset(preset)}
            >
              <X size={14} aria-hidden="true" />
            </button>
          </div>
        ))}
      </ProviderPicker>
    </Card>
  );
}
