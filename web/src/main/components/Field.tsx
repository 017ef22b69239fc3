// A labelled control: a click on the label focuses the control inside it. SettingRow is one line
// of a settings list, text on the left and its control on the right.
import type { ComponentChildren } from "preact";

// A label element names its control by all the text inside it: with the hint, the placeholder,
// the typed value and a button beside the control, a screen reader read "Groq key Paste your key
// Show key" for the key field. A control whose id the field is given is named by the label text
// alone (`fieldNaming`), and described by the hint or the error.
export function fieldNaming(control: string) {
  return { "aria-labelledby": `${control}-label`, "aria-describedby": `${control}-note` };
}

export function Field({
  label,
  hint,
  aside,
  error,
  control,
  children,
}: {
  label: ComponentChildren;
  hint?: ComponentChildren | undefined;
  aside?: ComponentChildren | undefined;
  // Bad input, shown in place of the hint and announced.
  error?: string | null | undefined;
  // The id of the control inside, when it takes its name from `fieldNaming`.
  control?: string | undefined;
  children: ComponentChildren;
}) {
  const noteId = control && `${control}-note`;
  return (
    <label class="field">
      <span class="field-head">
        <span id={control && `${control}-label`}>{label}</span>
        {aside}
      </span>
      {children}
      {error ? (
        <span class="field-error" role="alert" id={noteId}>
          {error}
        </span>
      ) : (
        hint !== undefined && (
          <span class="field-hint" id={noteId}>
            {hint}
          </span>
        )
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
