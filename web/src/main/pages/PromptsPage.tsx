import { RotateCcw, ShieldCheck, TriangleAlert } from "lucide-preact";
import { useState } from "preact/hooks";
import { DefaultRefinePrompt, DefaultTranslatePrompt, PromptVariables, StyleTexts, type PromptVariable } from "../../shared/prompts";
import type { StyleId } from "../../shared/settings";
import { Alert } from "../components/Alert";
import { Card } from "../components/Card";
import { SettingRow } from "../components/Field";
import { SegmentedControl } from "../components/SegmentedControl";
import { ToggleSwitch } from "../components/ToggleSwitch";
import type { MainContext } from "../controller/context";
import { longPromptNote, translateWarning } from "../prompt_view";

type EditorChoice = "translate" | "refine" | "options";

const EditorChoices: { value: EditorChoice; label: string }[] = [
  { value: "translate", label: "Translate" },
  { value: "refine", label: "Refine" },
  { value: "options", label: "Popup options" },
];

const StyleCards: { style: StyleId; title: string; description: string }[] = [
  { style: "formal", title: "Formal", description: "Added after the prompt when you pick Formal (1) in Popup review." },
  { style: "casual", title: "Casual", description: "Added after the prompt when you pick Casual (2) in Popup review." },
  {
    style: "shorter",
    title: "Shorter",
    description:
      "Added after the prompt when you pick Shorter (3) in Popup review. Retry (4) adds nothing and asks for another wording.",
  },
];

function PromptEditorCard(props: {
  id: string;
  title: string;
  description: string;
  value: string | null | undefined;
  defaultValue: string;
  variables?: readonly PromptVariable[] | undefined;
  warning?: string | null | undefined;
  disabled: boolean;
  onChange: (text: string) => void;
  onReset: () => void;
}) {
  const edited = typeof props.value === "string";
  const shown = edited ? (props.value as string) : props.defaultValue;
  const tooLong = longPromptNote(shown);
  return (
    <Card
      id={props.id}
      className="span-8"
      title={
        <>
          {props.title}
          {edited && (
            <span class="badge badge-sm" data-tone="accent">
              Edited
            </span>
          )}
        </>
      }
      sub={props.disabled ? `${props.description} Turn on custom prompts to edit.` : props.description}
      corner={
        <div class="card-corner">
          <span class="mono small faint prompt-count">{shown.length} chars</span>
          <button type="button" class="btn btn-sm btn-ghost prompt-reset" disabled={!edited} onClick={props.onReset}>
            <RotateCcw size={13} aria-hidden="true" /> Reset
          </button>
        </div>
      }
    >
      {/* Above the text area, not under its twelve rows: a warning about the prompt is seen
          where the page opens, without scrolling. */}
      {props.warning && (
        <Alert tone="warning" icon={<TriangleAlert size={16} />}>
          <span class="small">{props.warning}</span>
        </Alert>
      )}
      {tooLong && (
        <Alert tone="warning" icon={<TriangleAlert size={16} />}>
          <span class="small">{tooLong}</span>
        </Alert>
      )}
      <textarea
        class="textarea"
        rows={12}
        spellcheck={false}
        aria-label={`${props.title} system prompt`}
        disabled={props.disabled}
        value={shown}
        onInput={(event) => props.onChange(event.currentTarget.value)}
      />
      {props.variables && props.variables.length > 0 && (
        <div class="prompt-vars">
          {props.variables.map((variable) => (
            <div class="row" key={variable.name}>
              <span class="kbd kbd-var">{`{{${variable.name}}}`}</span>
              <span class="muted">{variable.describe}</span>
            </div>
          ))}
        </div>
      )}
    </Card>
  );
}

// The members of the main window's context this page uses.
export type PromptsContext = Pick<
  MainContext,
  | "settings"
  | "addLog"
  | "updatePrompt"
  | "updateStylePrompt"
  | "updateSettings"
>;

export function PromptsPage({ ctx }: { ctx: PromptsContext }) {
  const [choice, setChoice] = useState<EditorChoice>("translate");
  const prompts = ctx.settings.prompts;
  const disabled = !prompts.useCustom;

  const switchCustom = (on: boolean) => {
    ctx.updateSettings({ prompts: { ...prompts, useCustom: on } });
    ctx.addLog(on ? "Using custom system prompts" : "Using Kestro default prompts", "info");
  };

  return (
    <div class="grid" id="prompts-page">
      <Card className="span-8" label="Custom prompts">
        <SettingRow
          title="Use my own system prompts"
          desc="Off sends Kestro's built-in prompts. Your edits are kept either way, so you can switch back and forth to compare."
        >
          <ToggleSwitch checked={prompts.useCustom} label="Use my own system prompts" onChange={switchCustom} />
        </SettingRow>
      </Card>
      <div class="span-8">
        <SegmentedControl value={choice} options={EditorChoices} onChange={setChoice} label="Prompt" />
      </div>
      {choice === "translate" && (
        <PromptEditorCard
          id="prompt-translate"
          title="Translate"
          description="Used by Translate & replace and Popup review."
          value={prompts.translate}
          defaultValue={DefaultTranslatePrompt}
          variables={PromptVariables.translate}
          warning={translateWarning(prompts)}
          disabled={disabled}
          onChange={(text) => ctx.updatePrompt("translate", text)}
          onReset={() => ctx.updatePrompt("translate", null)}
        />
      )}
      {choice === "refine" && (
        <PromptEditorCard
          id="prompt-refine"
          title="Refine"
          description="Used by Refine & replace."
          value={prompts.refine}
          defaultValue={DefaultRefinePrompt}
          disabled={disabled}
          onChange={(text) => ctx.updatePrompt("refine", text)}
          onReset={() => ctx.updatePrompt("refine", null)}
        />
      )}
      {choice === "options" &&
        StyleCards.map((card) => (
          <PromptEditorCard
            key={card.style}
            id={`prompt-${card.style}`}
            title={card.title}
            description={card.description}
            value={prompts.styles?.[card.style]}
            defaultValue={StyleTexts[card.style]}
            disabled={disabled}
            onChange={(text) => ctx.updateStylePrompt(card.style, text)}
            onReset={() => ctx.updateStylePrompt(card.style, null)}
          />
        ))}
      <div class="span-8">
        <Alert icon={<ShieldCheck size={16} />}>
          Your text is always wrapped in <code>{"<<<INPUT>>>"}</code> … <code>{"<<<END>>>"}</code> outside the system
          prompt. You do not need to add it, and clearing the prompt cannot remove that protection.
        </Alert>
      </div>
    </div>
  );
}
