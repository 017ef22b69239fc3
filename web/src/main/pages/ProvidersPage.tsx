import { Box, CircleCheck, CircleX, Eye, EyeOff, FlaskConical, KeyRound, Plus, RefreshCw, X, Zap } from "lucide-preact";
import { useState } from "preact/hooks";
import { LocalDefaultBase, ProviderLabels, type ProviderId } from "../../shared/providers";
import type { CustomProviderPreset } from "../../shared/settings";
import { Alert } from "../components/Alert";
import { Card, Glyph } from "../components/Card";
import { Field, fieldNaming } from "../components/Field";
import type { MainContext } from "../controller/context";
import { presetOperations } from "../controller/custom_presets";
import {
  activeProviderName,
  apiKeyPlaceholder,
  apiKeyProblem,
  baseUrlInUse,
  baseUrlProblem,
  isLatencyProbed,
  modelNotes,
  modelOptionLabel,
  selectedModel,
  testOutputTone,
} from "../provider_view";

const ProviderTiles: { id: ProviderId; note: string }[] = [
  { id: "groq", note: "Fast, free tier" },
  { id: "openai", note: "GPT models" },
  { id: "openrouter", note: "Many models, one key" },
  { id: "gemini", note: "Google" },
  { id: "custom", note: "Any OpenAI-compatible URL" },
];

// The members of the main window's context this page uses.
export type ProvidersContext = Pick<
  MainContext,
  | "settings"
  | "addLog"
  | "currentProviderModels"
  | "handleFetchModels"
  | "handleTestLLMCall"
  | "isFetchingModels"
  | "modelFetchError"
  | "modelLatency"
  | "latencyProgress"
  | "showApiKey"
  | "setShowApiKey"
  | "testInput"
  | "setTestInput"
  | "testOutput"
  | "updateApiKey"
  | "updateCustomBaseUrl"
  | "updateModel"
  | "updateSettings"
>;

export function ProvidersPage({ ctx }: { ctx: ProvidersContext }) {
  const { settings } = ctx;
  const [presetName, setPresetName] = useState("");
  const [presetKey, setPresetKey] = useState("");
  // A key the user typed that is not stored because it cannot be one; shown until corrected.
  const [refusedKey, setRefusedKey] = useState<string | null>(null);
  const [saveProblem, setSaveProblem] = useState<string | null>(null);

  const provider = settings.activeProvider;
  const presetActive = Boolean(settings.activeCustomPresetId);
  const save = ctx.updateSettings;

  const chooseProvider = (id: ProviderId) => {
    setRefusedKey(null);
    save({ activeProvider: id, activeCustomPresetId: null });
  };

  const presets = presetOperations({ current: () => settings, save, addLog: ctx.addLog });

  const choosePreset = (preset: CustomProviderPreset) => {
    setRefusedKey(null);
    presets.choose(preset);
  };

  const deletePreset = presets.remove;

  const savePreset = () => {
    const problem = presets.saveSlot(presetName, presetKey);
    setSaveProblem(problem);
    if (problem) return;
    setPresetName("");
    setPresetKey("");
  };

  const onKeyInput = (text: string) => {
    if (apiKeyProblem(text)) {
      setRefusedKey(text);
      return;
    }
    setRefusedKey(null);
    ctx.updateApiKey(provider, text);
  };

  const models = ctx.currentProviderModels;
  const chosen = selectedModel(settings, models);
  const probed = isLatencyProbed(provider);
  const notes = modelNotes(provider, models, ctx);
  const customBase = settings.customBaseUrls.custom ?? "";
  const keyShown = refusedKey ?? settings.apiKeys[provider] ?? "";
  const output = ctx.testOutput;
  const tone = testOutputTone(output);

  return (
    <div class="grid" id="providers-page">
      <Card className="span-8" title="Provider" sub="Kestro sends your selected text to this service.">
        <div class="tiles" role="group" aria-label="Provider">
          {ProviderTiles.map((tile) => (
            <button
              type="button"
              class="tile"
              key={tile.id}
              data-provider={tile.id}
              aria-pressed={provider === tile.id && !presetActive ? "true" : "false"}
              onClick={() => chooseProvider(tile.id)}
            >
              <span class="tile-name">
                {tile.id === "custom" ? (
                  <>
                    <Plus size={14} aria-hidden="true" /> New custom
                  </>
                ) : (
                  ProviderLabels[tile.id]
                )}
              </span>
              <span class="tile-note" title={tile.note}>
                {tile.note}
              </span>
            </button>
          ))}
          {settings.savedCustomProviders.map((preset) => (
            <div class="tile-wrap" key={preset.id}>
              <button
                type="button"
                class="tile"
                data-preset={preset.id}
                aria-pressed={provider === "custom" && settings.activeCustomPresetId === preset.id ? "true" : "false"}
                onClick={() => choosePreset(preset)}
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
                onClick={() => deletePreset(preset)}
              >
                <X size={14} aria-hidden="true" />
              </button>
            </div>
          ))}
        </div>
      </Card>

      {provider === "custom" && !presetActive && (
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
                value={presetName}
                placeholder="Ollama, Together, LM Studio…"
                onInput={(event) => setPresetName(event.currentTarget.value)}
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
                onInput={(event) => ctx.updateCustomBaseUrl(event.currentTarget.value)}
              />
            </Field>
            <Field label="API key" hint="Optional for local servers." control="preset-key" error={apiKeyProblem(presetKey)}>
              <input
                class="input mono"
                id="preset-key"
                {...fieldNaming("preset-key")}
                type="password"
                autocomplete="off"
                value={presetKey}
                onInput={(event) => setPresetKey(event.currentTarget.value)}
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
                onInput={(event) => ctx.updateModel("custom", event.currentTarget.value)}
              />
            </Field>
          </div>
          <div class="row">
            {saveProblem && (
              <span class="field-error grow" role="alert">
                {saveProblem}
              </span>
            )}
            <span class="spacer" />
            <button type="button" class="btn btn-primary" id="save-preset" onClick={savePreset}>
              Save provider
            </button>
          </div>
        </Card>
      )}

      <Card
        className="span-4 stretch"
        icon={
          <Glyph>
            <KeyRound size={18} />
          </Glyph>
        }
        title="API key"
        sub="Stored encrypted for your user account."
      >
        <Field
          label={`${activeProviderName(settings)} key`}
          control="api-key"
          error={refusedKey !== null ? apiKeyProblem(refusedKey) : null}
        >
          <div class="input-wrap">
            <input
              class="input mono"
              id="api-key"
              {...fieldNaming("api-key")}
              type={ctx.showApiKey ? "text" : "password"}
              autocomplete="off"
              spellcheck={false}
              placeholder={apiKeyPlaceholder(provider)}
              value={keyShown}
              onInput={(event) => onKeyInput(event.currentTarget.value)}
            />
            <button
              type="button"
              class="btn btn-ghost btn-sm btn-icon"
              id="toggle-key"
              title={ctx.showApiKey ? "Hide key" : "Show key"}
              aria-label={ctx.showApiKey ? "Hide key" : "Show key"}
              onClick={(event) => {
                event.preventDefault();
                ctx.setShowApiKey(!ctx.showApiKey);
              }}
            >
              {ctx.showApiKey ? <EyeOff size={15} aria-hidden="true" /> : <Eye size={15} aria-hidden="true" />}
            </button>
          </div>
        </Field>
      </Card>

      <Card
        className="span-4 stretch"
        icon={
          <Glyph>
            <Box size={18} />
          </Glyph>
        }
        title="Model"
        sub={
          <span class="mono" id="base-in-use">
            {baseUrlInUse(settings)}
          </span>
        }
      >
        <div class="stack">
          <div class="row">
            <select
              class="select mono grow"
              id="model-select"
              aria-label="Model"
              value={chosen}
              onChange={(event) => ctx.updateModel(provider, event.currentTarget.value)}
            >
              {chosen !== "" && !models.includes(chosen) && <option value={chosen}>{chosen}</option>}
              {models.map((id) => (
                <option key={id} value={id}>
                  {modelOptionLabel(provider, id, ctx.modelLatency)}
                </option>
              ))}
            </select>
            <button
              type="button"
              class="btn btn-icon"
              id="fetch-models"
              aria-label="Fetch models"
              title={probed ? "Fetch the model list and time each model" : "Fetch the model list from the provider"}
              disabled={ctx.isFetchingModels}
              onClick={() => void ctx.handleFetchModels()}
            >
              <RefreshCw size={16} class={ctx.isFetchingModels ? "spin" : undefined} aria-hidden="true" />
            </button>
          </div>
          <input
            class="input mono"
            id="model-name"
            aria-label="Model name"
            placeholder="Or type a model name"
            spellcheck={false}
            value={settings.models[provider] ?? ""}
            onInput={(event) => ctx.updateModel(provider, event.currentTarget.value)}
          />
          {notes.error && (
            <Alert tone="danger" icon={<CircleX size={16} />} id="model-error">
              {notes.error}
            </Alert>
          )}
          {notes.suggested && (
            <p class="small faint" id="models-suggested">
              Suggested models. Refresh to load the models your key can use.
            </p>
          )}
          {notes.timing && (
            <div class="small muted" id="models-timing" aria-live="polite">
              {/* A new block per step: WebKitGTK announces added blocks only (see the busy badge). */}
              <div key={notes.timing.done}>
                Timing models {notes.timing.done} of {notes.timing.total}...
              </div>
            </div>
          )}
          {notes.fastest && (
            <div class="latency-note" id="fastest-note">
              <Zap size={14} aria-hidden="true" />
              <span class="grow">
                Fastest from this computer: <span class="mono">{notes.fastest.model}</span> · {notes.fastest.ms} ms
              </span>
              {notes.fastest.model !== chosen && (
                <button
                  type="button"
                  class="btn btn-sm"
                  onClick={() => ctx.updateModel(provider, notes.fastest!.model)}
                >
                  Use
                </button>
              )}
            </div>
          )}
          {notes.refreshToTime && (
            <p class="small faint" id="models-time-hint">
              Refresh to time each model from this computer and pick the fastest.
            </p>
          )}
        </div>
      </Card>

      <Card
        id="try-card"
        className="span-8"
        icon={
          <Glyph accent>
            <FlaskConical size={18} />
          </Glyph>
        }
        title="Try it"
        sub="Runs one translation with the settings above, including your prompts."
      >
        <div class="row">
          <input
            class="input grow"
            id="test-input"
            aria-label="Test text"
            value={ctx.testInput}
            onInput={(event) => ctx.setTestInput(event.currentTarget.value)}
          />
          <button type="button" class="btn btn-primary" id="test-run" onClick={() => void ctx.handleTestLLMCall()}>
            Translate
          </button>
        </div>
        {output !== "" && (
          <Alert
            id="test-output"
            tone={tone === "danger" ? "danger" : tone === "success" ? "success" : undefined}
            icon={tone === "danger" ? <CircleX size={16} /> : <CircleCheck size={16} />}
          >
            {output}
          </Alert>
        )}
      </Card>
    </div>
  );
}
