import { ArrowLeft, ArrowRight } from "lucide-preact";
import type { ComponentChildren } from "preact";
import { useState } from "preact/hooks";
import type { ProviderId } from "../../shared/providers";
import type { AppSettings, SettingsPatch } from "../../shared/settings";
import { LogoMark } from "../components/Brand";
import { chooseOnboardingProvider, withOnboardingKey } from "../onboarding_copy";
import { Modal } from "./Modal";
import { HotkeysStep, ProviderStep, WelcomeStep } from "./OnboardingSteps";
import "./OnboardingDialog.css";

const StepCount = 3;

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
  const [choices, setChoices] = useState(0);

  const choose = (provider: ProviderId) => {
    setCopy(chooseOnboardingProvider(copy, provider));
    setChoices(choices + 1);
  };

  // Only a key that can be one reaches here: the field keeps a refused one to itself.
  const typeKey = (text: string) => {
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
          <WelcomeStep />
        </OnboardingStep>
        <OnboardingStep number={2} shown={step}>
          <ProviderStep
            provider={copy.activeProvider}
            storedKey={copy.apiKeys[copy.activeProvider] ?? ""}
            choice={choices}
            onChoose={choose}
            onKey={typeKey}
          />
        </OnboardingStep>
        <OnboardingStep number={3} shown={step}>
          <HotkeysStep shortcuts={copy.shortcuts} />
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
