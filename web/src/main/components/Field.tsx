// A labelled control: a click on the label focuses the control inside it. SettingRow is one line
// of a settings list, text on the left and its control on the right.
import type { ComponentChildren } from "preact";

export function Field({
  label,
  hint,
  aside,
  error,
  children,
}: {
  label: ComponentChildren;
  hint?: ComponentChildren | undefined;
  aside?: ComponentChildren | undefined;
  // Bad input, shown in place of the hint and announced.
  error?: string | null | undefined;
  children: ComponentChildren;
}) {
  return (
    <label class="field">
      <span class="field-head">
        <span>{label}</span>
        {aside}
      </span>
      {children}
      {error ? (
        <span class="field-error" role="alert">
          {error}
        </span>
      ) : (
        hint !== undefined && <span class="field-hint">{hint}</span>
      )}
    </label>
  );
}

export function SettingRow({
  title,
  desc,
  children,
}: {
  title: ComponentChildren;
  desc?: ComponentChildren | undefined;
  children?: ComponentChildren | undefined;
}) {
  return (
    <div class="setting">
      <div class="setting-text">
        <div class="setting-title">{title}</div>
        {desc !== undefined && <div class="setting-desc">{desc}</div>}
      </div>
      {children}
    </div>
  );
}
