// The rounded translucent panel every page is built from, and the round badge that holds one
// glyph in a card's head.
import type { ComponentChildren } from "preact";
import { ArrowUpRight, type LucideIcon } from "lucide-preact";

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
  // The glyph at the head's left, in the accent colour for the card the user acts on first.
  icon?: LucideIcon | undefined;
  accent?: boolean | undefined;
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

export function Card({ title, sub, icon: Icon, accent, corner, onOpen, selected, className, label, id, children }: CardProps) {
  const hasHead = title !== undefined || Icon !== undefined;
  const head = hasHead && (
    <div class="card-head">
      {Icon && (
        <Glyph accent={accent}>
          <Icon size={18} />
        </Glyph>
      )}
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
