import { ArrowLeft, ArrowRight, Eye, KeyRound, Keyboard, Sparkles, Zap, type LucideIcon } from "lucide-preact";
import type { ComponentChildren } from "preact";
import { useState } from "preact/hooks";
import { ProviderLabels } from "../../shared/providers";
import type { AppSettings, SettingsPatch, ShortcutSettings } from "../../shared/settings";
import { LogoMark } from "../components/Brand";
import { Field, fieldNaming } from "../components/Field";
import { Glyph } from "../components/Card";
import { Kbd } from "../components/Kbd";
import { OnboardingProviders, chooseOnboardingProvider, withOnboardingKey } from "../onboarding_copy";
import { apiKeyPlaceholder, apiKeyProblem } from "../provider_view";
import { Modal } from "./Modal";
import "./OnboardingDialog.css";

const StepCount = 3;

const HotkeyRows: { icon: LucideIcon; title: string; desc: string; key: keyof ShortcutSettings }[] = [
  { icon: Zap, title: "Translate & replace", desc: "Translates the selection in place.", key: "translateReplace" },
  { icon: Eye, title: "Popup review", desc: "Shows the result first, next to your cursor.", key: "popupReview" },
  { icon: Sparkles, title: "Refine & replace", desc: "Polishes wording in the same language.", key: "refineReplace" },
];

const Badges = ["Works in every app", "Your own API key", "Keys encrypted on this computer"];

// One step of the guide. The steps not shown keep their room but cannot be seen, focused or
// read; the shown one enters with the page's enter animation each time it comes back.
function OnboardingStep({ number, shown, children }: { number: number; shown: number; children: ComponentChildren }) {
  const active = number === shown;
  return (
    <div class="onboarding-step" data-active={active ? "true" : "false"} inert={!active || undefined} aria-hidden={!active || undefined}>
      {children}
    </div>
  );
}

export interface OnboardingProps {
  isOpen: boolean;
  // The settings as the main window shows them when the guide opens.
  settings: AppSettings;
  // The main window's settings writer: what the guide saves shows on the pages at once.
  save: (patch: SettingsPatch) => void;
  onComplete: () => void;
}

function OpenOnboarding({ settings, save, onComplete }: Omit<OnboardingProps, "isOpen">) {
  const [step, setStep] = useState(1);
  const [copy, setCopy] = useState<AppSettings>(settings);
  const [keyText, setKeyText] = useState(() => copy.apiKeys[copy.activeProvider] ?? "");
  const keyProblem = apiKeyProblem(keyText);

  const choose = (provider: (typeof OnboardingProviders)[number]) => {
    const next = chooseOnboardingProvider(copy, provider);
    setCopy(next);
    setKeyText(next.apiKeys[provider] ?? "");
  };

  const typeKey = (text: string) => {
    setKeyText(text);
    if (apiKeyProblem(text)) return;
    const next = withOnboardingKey(copy, text);
    setCopy(next);
    save(next);
  };

  const finish = () => {
    save({ ...copy, hasCompletedOnboarding: true });
    onComplete();
  };

  return (
    <Modal labelledBy={`onboarding-step-${step}`} id="onboarding">
      <div class="modal-head">
        <LogoMark size={24} />
        <span class="small muted">Quick start</span>
        <span class="spacer" />
        <div class="steps" role="img" aria-label={`Step ${step} of ${StepCount}`} id="onboarding-steps">
          {Array.from({ length: StepCount }, (_, index) => (
            <span key={index} data-active={index + 1 === step ? "true" : "false"} />
          ))}
        </div>
      </div>
      {/* Every step is laid out in the same cell, the ones not shown kept invisible and out of
          reach: the dialog is as tall as its tallest step from the start, so it neither moves
          nor changes its size, and its buttons stay in place, as the user steps through. */}
      <div class="modal-body onboarding-steps" data-step={step}>
        <OnboardingStep number={1} shown={step}>
          <div class="emblem">
            <LogoMark size={36} />
          </div>
          <h2 class="modal-title" id="onboarding-step-1">
            Translate anything, <span class="faint">where you type.</span>
          </h2>
          <p class="modal-text">
            Select text in any app — a browser, an editor, a chat or a terminal — press a hotkey, and Kestro replaces it
            with the translation or shows it to you first.
          </p>
          <div class="row-wrap">
            {Badges.map((badge) => (
              <span class="badge" key={badge}>
                {badge}
              </span>
            ))}
          </div>
        </OnboardingStep>
        <OnboardingStep number={2} shown={step}>
          <div class="emblem">
            <KeyRound size={28} aria-hidden="true" />
          </div>
          <h2 class="modal-title" id="onboarding-step-2">
            Connect a provider
          </h2>
          <p class="modal-text">Kestro sends your text straight to the provider you choose, using your own key.</p>
          <div class="choice-tiles" role="group" aria-label="Provider">
            {OnboardingProviders.map((provider) => (
              <button
                type="button"
                class="tile"
                key={provider}
                data-provider={provider}
                aria-pressed={copy.activeProvider === provider ? "true" : "false"}
                onClick={() => choose(provider)}
              >
                <span class="tile-name">{ProviderLabels[provider]}</span>
              </button>
            ))}
          </div>
          <Field
            label={`${ProviderLabels[copy.activeProvider]} API key`}
            hint={
              copy.activeProvider === "groq"
                ? "Groq has a free tier and very fast responses, a good place to start."
                : undefined
            }
            error={keyProblem}
            control="onboarding-key"
          >
            <input
              class="input mono"
              id="onboarding-key"
              {...fieldNaming("onboarding-key")}
              type="password"
              autocomplete="off"
              spellcheck={false}
              placeholder={apiKeyPlaceholder(copy.activeProvider)}
              value={keyText}
              onInput={(event) => typeKey(event.currentTarget.value)}
            />
          </Field>
        </OnboardingStep>
        <OnboardingStep number={3} shown={step}>
          <div class="emblem">
            <Keyboard size={28} aria-hidden="true" />
          </div>
          <h2 class="modal-title" id="onboarding-step-3">
            Three hotkeys to remember
          </h2>
          <div class="list">
            {HotkeyRows.map((row) => {
              const Icon = row.icon;
              return (
                <div class="list-row" key={row.key}>
                  <Glyph>
                    <Icon size={18} />
                  </Glyph>
                  <div class="grow">
                    <div class="setting-title">{row.title}</div>
                    <div class="setting-desc">{row.desc}</div>
                  </div>
                  <Kbd>{copy.shortcuts[row.key]}</Kbd>
                </div>
              );
            })}
          </div>
        </OnboardingStep>
      </div>
      <div class="modal-foot">
        {step === 1 ? (
          <button type="button" class="btn btn-ghost" id="onboarding-skip" onClick={finish}>
            Skip
          </button>
        ) : (
          <button type="button" class="btn btn-ghost" id="onboarding-back" onClick={() => setStep(step - 1)}>
            <ArrowLeft size={15} aria-hidden="true" /> Back
          </button>
        )}
        <span class="spacer" />
        {step < StepCount ? (
          <button type="button" class="btn btn-primary" id="onboarding-next" onClick={() => setStep(step + 1)}>
            Continue <ArrowRight size={15} aria-hidden="true" />
          </button>
        ) : (
          <button type="button" class="btn btn-primary" id="onboarding-finish" onClick={finish}>
            Start using Kestro
          </button>
        )}
      </div>
    </Modal>
  );
}

// Closed, nothing is mounted: each opening starts afresh at step 1 with the settings of then.
export function OnboardingDialog({ isOpen, ...open }: OnboardingProps) {
  return isOpen ? <OpenOnboarding {...open} /> : null;
}
