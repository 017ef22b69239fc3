// The rounded translucent panel every page is built from, and the round badge that holds one
// glyph in a card's head.
import type { ComponentChildren } from "preact";
import { ArrowUpRight } from "lucide-preact";

export function Glyph({ accent, children }: { accent?: boolean | undefined; children: ComponentChildren }) {
  return (
    <span class="glyph" data-tone={accent ? "accent" : undefined} aria-hidden="true">
      {children}
    </span>
  );
}

export interface CardProps {
  title?: ComponentChildren | undefined;
  sub?: ComponentChildren | undefined;
  icon?: ComponentChildren | undefined;
  // Drawn at the head's right, beside the title (small buttons, counts).
  corner?: ComponentChildren | undefined;
  onOpen?: () => void | undefined;
  selected?: boolean | undefined;
  className?: string | undefined;
  // A name for a card without a title, so a screen reader can still tell the sections apart.
  label?: string | undefined;
  id?: string | undefined;
  children?: ComponentChildren | undefined;
}

export function Card({ title, sub, icon, corner, onOpen, selected, className, label, id, children }: CardProps) {
  const hasHead = title !== undefined || icon !== undefined;
  const head = hasHead && (
    <div class="card-head">
      {icon}
      <div class="card-head-text">
        {title !== undefined && <div class="card-title">{title}</div>}
        {sub !== undefined && <div class="card-sub">{sub}</div>}
      </div>
      {corner}
      {onOpen && <ArrowUpRight class="card-arrow" size={18} aria-hidden="true" />}
    </div>
  );
  const classes = ["card", onOpen ? "card-button" : "", className ?? ""].filter(Boolean).join(" ");
  if (onOpen) {
    return (
      <button type="button" id={id} class={classes} data-selected={selected ? "true" : undefined} onClick={onOpen}>
        {head}
        {children}
      </button>
    );
  }
  return (
    <section id={id} class={classes} data-selected={selected ? "true" : undefined} aria-label={label}>
      {head}
      {children}
    </section>
  );
}
