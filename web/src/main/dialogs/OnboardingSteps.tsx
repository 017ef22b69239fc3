// The three steps of the quick-start guide: what Kestro does, the provider and its key, and the
// hotkeys to remember.
import { Eye, KeyRound, Keyboard, Sparkles, Zap, type LucideIcon } from "lucide-preact";
import { ProviderLabels, type ProviderId } from "../../shared/providers";
import type { ShortcutSettings } from "../../shared/settings";
import { ApiKeyField } from "../components/ApiKeyField";
import { LogoMark } from "../components/Brand";
import { Glyph } from "../components/Card";
import { Kbd } from "../components/Kbd";
import { ProviderPicker } from "../components/ProviderPicker";
import { OnboardingProviders } from "../onboarding_copy";

const Badges = ["Works in every app", "Your own API key", "Keys encrypted on this computer"];

export function WelcomeStep() {
  return (
    <>
      <div class="emblem">
        <LogoMark size={36} />
      </div>
      <h2 class="modal-title" id="onboarding-step-1">
        Translate anything, <span class="faint">where you type.</span>
      </h2>
      <p class="modal-text">
        Select text in any app — a browser, an editor, a chat or a terminal — press a hotkey, and Kestro replaces it with
        the translation or shows it to you first.
      </p>
      <div class="row-wrap">
        {Badges.map((badge) => (
          <span class="badge" key={badge}>
            {badge}
          </span>
        ))}
      </div>
    </>
  );
}

const OnboardingChoices = OnboardingProviders.map((id) => ({ id }));

export function ProviderStep({
  provider,
  storedKey,
  choice,
  onChoose,
  onKey,
}: {
  provider: ProviderId;
  storedKey: string;
  // Counts the user's choices of a provider, so the key field starts afresh at each.
  choice: number;
  onChoose: (provider: ProviderId) => void;
  onKey: (key: string) => void;
}) {
  return (
    <>
      <div class="emblem">
        <KeyRound size={28} aria-hidden="true" />
      </div>
      <h2 class="modal-title" id="onboarding-step-2">
        Connect a provider
      </h2>
      <p class="modal-text">Kestro sends your text straight to the provider you choose, using your own key.</p>
      <ProviderPicker layout="choice-tiles" choices={OnboardingChoices} chosen={provider} onChoose={onChoose} />
      <ApiKeyField
        key={choice}
        control="onboarding-key"
        label={`${ProviderLabels[provider]} API key`}
        hint={provider === "groq" ? "Groq has a free tier and very fast responses, a good place to start." : undefined}
        provider={provider}
        stored={storedKey}
        onKey={onKey}
      />
    </>
  );
}

const HotkeyRows: { icon: LucideIcon; title: string; desc: string; key: keyof ShortcutSettings }[] = [
  { icon: Zap, title: "Translate & replace", desc: "Translates the selection in place.", key: "translateReplace" },
  { icon: Eye, title: "Popup review", desc: "Shows the result first, next to your cursor.", key: "popupReview" },
  { icon: Sparkles, title: "Refine & replace", desc: "Polishes wording in the same language.", key: "refineReplace" },
];

export function HotkeysStep({ shortcuts }: { shortcuts: ShortcutSettings }) {
  return (
    <>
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
              <Kbd>{shortcuts[row.key]}</Kbd>
            </div>
          );
        })}
      </div>
    </>
  );
}
