import { useState } from "preact/hooks";
import type { ProviderId } from "../../shared/providers";
import type { CustomProviderPreset } from "../../shared/settings";
import type { MainContext } from "../controller/context";
import { presetOperations } from "../controller/custom_presets";
import { ApiKeyCard, type ApiKeyContext } from "./ApiKeyCard";
import { ModelCard, type ModelContext } from "./ModelCard";
import { NewCustomProviderCard, type PresetDraft } from "./NewCustomProviderCard";
import { ProviderChoiceCard } from "./ProviderChoiceCard";
import { TryItCard, type TryItContext } from "./TryItCard";

// The members of the main window's context this page uses.
export type ProvidersContext = Pick<MainContext, "settings" | "addLog" | "updateCustomBaseUrl" | "updateSettings"> &
  ApiKeyContext &
  ModelContext &
  TryItContext;

const EmptyDraft: PresetDraft = { name: "", key: "", problem: null };

export function ProvidersPage({ ctx }: { ctx: ProvidersContext }) {
  const { settings } = ctx;
  const [draft, setDraft] = useState<PresetDraft>(EmptyDraft);
  const [choices, setChoices] = useState(0);

  const save = ctx.updateSettings;
  const presets = presetOperations({ current: () => settings, save, addLog: ctx.addLog });

  const chooseProvider = (id: ProviderId) => {
    setChoices(choices + 1);
    save({ activeProvider: id, activeCustomPresetId: null });
  };

  const choosePreset = (preset: CustomProviderPreset) => {
    setChoices(choices + 1);
    presets.choose(preset);
  };

  const savePreset = () => {
    const problem = presets.saveSlot(draft.name, draft.key);
    setDraft(problem ? { ...draft, problem } : EmptyDraft);
  };

  return (
    <div class="grid" id="providers-page">
      <ProviderChoiceCard
        settings={settings}
        onChooseProvider={chooseProvider}
        onChoosePreset={choosePreset}
        onDeletePreset={presets.remove}
      />
      {settings.activeProvider === "custom" && !settings.activeCustomPresetId && (
        <NewCustomProviderCard
          settings={settings}
          draft={draft}
          onDraft={setDraft}
          onSave={savePreset}
          updateCustomBaseUrl={ctx.updateCustomBaseUrl}
          updateModel={ctx.updateModel}
        />
      )}
      <ApiKeyCard choice={choices} settings={settings} ctx={ctx} />
      <ModelCard settings={settings} ctx={ctx} />
      <TryItCard ctx={ctx} />
    </div>
  );
}
