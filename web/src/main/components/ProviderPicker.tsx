// The provider tiles of the Providers page and the quick-start guide: one pressed button per
// provider, in a group a screen reader names "Provider".
import type { ComponentChildren } from "preact";
import { ProviderLabels, type ProviderId } from "../../shared/providers";

export interface ProviderChoice {
  id: ProviderId;
  // A line under the name; long ones end in an ellipsis with the whole note as the tooltip.
  note?: string | undefined;
  // In place of the provider's own name.
  name?: ComponentChildren | undefined;
}

export interface ProviderPickerProps {
  choices: readonly ProviderChoice[];
  // The tile shown pressed, or none.
  chosen: ProviderId | null;
  onChoose: (id: ProviderId) => void;
  // The grid the tiles are laid out in.
  layout: "tiles" | "choice-tiles";
  // Further tiles after the providers' own (the user's saved endpoints).
  children?: ComponentChildren | undefined;
}

export function ProviderPicker({ choices, chosen, onChoose, layout, children }: ProviderPickerProps) {
  return (
    <div class={layout} role="group" aria-label="Provider">
      {choices.map((choice) => (
        <button
          type="button"
          class="tile"
          key={choice.id}
          data-provider={choice.id}
          aria-pressed={chosen === choice.id ? "true" : "false"}
          onClick={() => onChoose(choice.id)}
        >
          <span class="tile-name">{choice.name ?? ProviderLabels[choice.id]}</span>
          {choice.note !== undefined && (
            <span class="tile-note" title={choice.note}>
              {choice.note}
            </span>
          )}
        </button>
      ))}
      {children}
    </div>
  );
}
