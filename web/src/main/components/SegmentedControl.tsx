import type { ComponentChildren } from "preact";

export interface SegmentOption<T extends string> {
  value: T;
  label: ComponentChildren;
}

export function SegmentedControl<T extends string>({
  value,
  options,
  onChange,
  block,
  label,
}: {
  value: T;
  options: readonly SegmentOption<T>[];
  onChange: (value: T) => void;
  block?: boolean | undefined;
  label?: string | undefined;
}) {
  return (
    <div class={block ? "seg seg-block" : "seg"} role="group" aria-label={label}>
      {options.map((option) => (
        <button
          type="button"
          key={option.value}
          data-value={option.value}
          aria-pressed={option.value === value ? "true" : "false"}
          onClick={() => onChange(option.value)}
        >
          {option.label}
        </button>
      ))}
    </div>
  );
}
