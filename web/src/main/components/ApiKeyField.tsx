// The API key field of the Providers page and the quick-start guide. A key with a blank inside
// cannot be one (two keys pasted together, a key broken over lines): it is kept in the field as
// typed, with the reason beside it, and not stored, so the key stored before keeps working and
// the user loses nothing of what they typed. A valid key is handed on as it is typed.
import { Eye, EyeOff } from "lucide-preact";
import { useState } from "preact/hooks";
import type { ProviderId } from "../../shared/providers";
import { apiKeyPlaceholder, apiKeyProblem } from "../provider_view";
import { Field, fieldNaming } from "./Field";

export interface KeyReveal {
  shown: boolean;
  toggle: () => void;
}

export interface ApiKeyFieldProps {
  // The input's id; the label and the note take theirs from it.
  control: string;
  label: string;
  hint?: string | undefined;
  provider: ProviderId;
  // The key stored now, shown while nothing refused is in the field.
  stored: string;
  onKey: (key: string) => void;
  // A button beside the field that shows the key in the clear; without it the key stays hidden.
  reveal?: KeyReveal | undefined;
}

// Mounted afresh (a new `key`) when the user chooses another provider, so a refused text does
// not follow them to a provider it was not typed for.
export function ApiKeyField({ control, label, hint, provider, stored, onKey, reveal }: ApiKeyFieldProps) {
  const [refused, setRefused] = useState<string | null>(null);

  const onInput = (text: string) => {
    if (apiKeyProblem(text)) {
      setRefused(text);
      return;
    }
    setRefused(null);
    onKey(text);
  };

  const input = (
    <input
      class="input mono"
      id={control}
      {...fieldNaming(control)}
      type={reveal?.shown ? "text" : "password"}
      autocomplete="off"
      spellcheck={false}
      placeholder={apiKeyPlaceholder(provider)}
      value={refused ?? stored}
      onInput={(event) => onInput(event.currentTarget.value)}
    />
  );

  return (
    <Field label={label} hint={hint} control={control} error={refused !== null ? apiKeyProblem(refused) : null}>
      {reveal ? (
        <div class="input-wrap">
          {input}
          <button
            type="button"
            class="btn btn-ghost btn-sm btn-icon"
            id="toggle-key"
            title={reveal.shown ? "Hide key" : "Show key"}
            aria-label={reveal.shown ? "Hide key" : "Show key"}
            onClick={(event) => {
              event.preventDefault();
              reveal.toggle();
            }}
          >
            {reveal.shown ? <EyeOff size={15} aria-hidden="true" /> : <Eye size={15} aria-hidden="true" />}
          </button>
        </div>
      ) : (
        input
      )}
    </Field>
  );
}
