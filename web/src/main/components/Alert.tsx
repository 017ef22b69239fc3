import type { ComponentChildren } from "preact";

export type AlertTone = "danger" | "success" | "warning";

// A boxed message with its glyph; danger alerts are announced at once.
export function Alert({
  tone,
  icon,
  children,
  id,
}: {
  tone?: AlertTone | undefined;
  icon: ComponentChildren;
  children: ComponentChildren;
  id?: string | undefined;
}) {
  return (
    <div id={id} class="alert" data-tone={tone} role={tone === "danger" ? "alert" : undefined}>
      {icon}
      <div class="alert-text">{children}</div>
    </div>
  );
}
