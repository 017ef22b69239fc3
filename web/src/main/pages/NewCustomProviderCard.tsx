// The card for a new custom endpoint: its name, base URL, key and model, saved as a preset.
// What the user types is held by the page, so it is still there when they look at another
// provider and come back.
import { LocalDefaultBase } from "../../shared/providers";
import type { AppSettings } from "../../shared/settings";
import { Card } from "../components/Card";
import { Field, fieldNaming } from "../components/Field";
import { apiKeyProblem, baseUrlProblem } from "../provider_view";

export interface PresetDraft {
  name: string;
  key: string;
  // Why the last save was refused, until the next try.
  problem: string | null;
}

export function NewCustomProviderCard({
  settings,
  draft,
  onDraft,
  onSave,
  updateCustomBaseUrl,
  updateModel,
}: {
  settings: AppSettings;
  draft: PresetDraft;
  onDraft: (draft: PresetDraft) => void;
  onSave: () => void;
  updateCustomBaseUrl: (url: string) => void;
  updateModel: (provider: "custom", model: string) => void;
}) {
  const customBase = settings.customBaseUrls.custom ?? "";
  return (
    <Card
      id="new-custom-card"
      className="span-8"
      title="New custom provider"
      sub="Any endpoint that speaks the OpenAI chat completions API, local or remote."
    >
      <div class="pair">
        <Field label="Name" control="preset-name">
          <input
            class="input"
            id="preset-name"
            {...fieldNaming("preset-name")}
            value={draft.name}
            placeholder="Ollama, Together, LM Studio…"
            onInput={(event) => onDraft({ ...draft, name: event.currentTarget.value })}
          />
        </Field>
        <Field label="Base URL" control="custom-base-url" error={baseUrlProblem(customBase)}>
          <input
            class="input mono"
            id="custom-base-url"
            {...fieldNaming("custom-base-url")}
            value={customBase}
            placeholder={LocalDefaultBase}
            spellcheck={false}
            onInput={(event) => updateCustomBaseUrl(event.currentTarget.value)}
          />
        </Field>
        <Field label="API key" hint="Optional for local servers." control="preset-key" error={apiKeyProblem(draft.key)}>
          <input
            class="input mono"
            id="preset-key"
            {...fieldNaming("preset-key")}
            type="password"
            autocomplete="off"
            value={draft.key}
            onInput={(event) => onDraft({ ...draft, key: event.currentTarget.value })}
          />
        </Field>
        <Field label="Model" control="custom-model">
          <input
            class="input mono"
            id="custom-model"
            {...fieldNaming("custom-model")}
            value={settings.models.custom ?? ""}
            placeholder="llama3.2:latest"
            spellcheck={false}
            onInput={(event) => updateModel("custom", event.currentTarget.value)}
          />
        </Field>
      </div>
      <div class="row">
        {draft.problem && (
          <span class="field-error grow" role="alert">
            {draft.problem}
          </span>
        )}
        <span class="spacer" />
        <button type="button" class="btn btn-primary" id="save-preset" onClick={onSave}>
          Save provider
        </button>
      </div>
    </Card>
  );
}
