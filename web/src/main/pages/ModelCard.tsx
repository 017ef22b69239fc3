// The model of the provider in use: chosen from the provider's list (fetched, and timed where
// the provider is known to answer the probe), or typed by name.
import { Box, CircleX, RefreshCw, Zap } from "lucide-preact";
import type { AppSettings } from "../../shared/settings";
import { Alert } from "../components/Alert";
import { Card } from "../components/Card";
import type { MainContext } from "../controller/context";
import { baseUrlInUse, isLatencyProbed, modelNotes, modelOptionLabel, selectedModel } from "../provider_view";

export type ModelContext = Pick<
  MainContext,
  | "currentProviderModels"
  | "handleFetchModels"
  | "isFetchingModels"
  | "modelFetchError"
  | "modelLatency"
  | "latencyProgress"
  | "updateModel"
>;

export function ModelCard({ settings, ctx }: { settings: AppSettings; ctx: ModelContext }) {
  const provider = settings.activeProvider;
  const models = ctx.currentProviderModels;
  const chosen = selectedModel(settings, models);
  const probed = isLatencyProbed(provider);
  const notes = modelNotes(provider, models, ctx);
  return (
    <Card
      className="span-4 stretch"
      icon={Box}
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
              <button type="button" class="btn btn-sm" onClick={() => ctx.updateModel(provider, notes.fastest!.model)}>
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
  );
}
