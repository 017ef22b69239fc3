import type { LanguageOption } from "../languages";

export function LanguageSelect({
  value,
  options,
  onChange,
  label,
}: {
  value: string;
  options: readonly LanguageOption[];
  onChange: (value: string) => void;
  label: string;
}) {
  return (
    <select class="select" aria-label={label} value={value} onChange={(event) => onChange(event.currentTarget.value)}>
      {options.map((option) => (
        <option key={option.value} value={option.value}>
          {option.label}
        </option>
      ))}
    </select>
  );
}
