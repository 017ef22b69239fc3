// The status pill: one rounded pill at the bottom of the screen with a light beam running along
// its rim while a run is in progress, the phase's label and the run's time. It only listens: the
// back end's overlay events drive it, and the back end shows, places and hides the window.
import { Check, Circle, Undo2, X } from "lucide-preact";
import { useEffect, useLayoutEffect, useState } from "preact/hooks";
import { listen, type Unlisten } from "../shared/bridge";
import { followTheme } from "../shared/theme";
import {
  browserClock,
  formatElapsed,
  overlayGlyph,
  overlayTone,
  OverlayModel,
  phaseLabel,
  type OverlayGlyph,
  type OverlayView,
} from "./overlay_state";

// Stroke widths in screen pixels at the 16 px icon size.
const GlyphStroke = { check: 1.8, cross: 1.8, info: 1.6, ring: 1.6 } as const;
const IconSize = 16;

function Spinner() {
  // A track circle and, over it, the same circle drawn half way round with the beam's gradient.
  // The dash pattern works in the icon's own 24-unit box: its circle has radius 10.
  const circumference = 2 * Math.PI * 10;
  return (
    <span class="ring" aria-hidden="true">
      <Circle class="ring-track" size={IconSize} strokeWidth={GlyphStroke.ring} absoluteStrokeWidth />
      <Circle
        class="ring-arc"
        size={IconSize}
        strokeWidth={GlyphStroke.ring}
        absoluteStrokeWidth
        stroke-linecap="round"
        stroke-dasharray={circumference.toFixed(2)}
        stroke-dashoffset={(circumference / 2).toFixed(2)}
      >
        <defs>
          <linearGradient id="kestro-arc" x1="0" y1="1" x2="1" y2="0">
            <stop class="arc-from" offset="0%" />
            <stop class="arc-to" offset="100%" />
          </linearGradient>
        </defs>
      </Circle>
    </span>
  );
}

function Glyph({ glyph }: { glyph: OverlayGlyph }) {
  // Colours come from the style sheet (the tone's --glyph), which the icon's own attributes yield to.
  const common = { size: IconSize, absoluteStrokeWidth: true, "aria-hidden": "true" } as const;
  switch (glyph) {
    case "check":
      return <Check {...common} strokeWidth={GlyphStroke.check} />;
    case "cross":
      return <X {...common} strokeWidth={GlyphStroke.cross} />;
    case "info":
      return <Undo2 {...common} strokeWidth={GlyphStroke.info} />;
    case "spinner":
      return <Spinner />;
  }
}

// Subscribes the model to the overlay events for as long as the page lives.
function useOverlayEvents(model: OverlayModel): void {
  useEffect(() => {
    const subscriptions: Promise<Unlisten>[] = [
      listen("overlay-start", (payload) => model.start(payload)),
      listen("overlay-phase", (payload) => model.phase(payload)),
      listen("overlay-done", () => model.done()),
      listen("overlay-error", () => model.error()),
      listen("overlay-notice", (payload) => model.notice(payload)),
      listen("overlay-stop", () => model.stop()),
    ];
    return () => {
      model.dispose();
      for (const subscription of subscriptions) void subscription.then((unlisten) => unlisten());
    };
  }, [model]);
}

export function OverlayPage() {
  const [view, setView] = useState<OverlayView | null>(null);
  const [model] = useState(() => new OverlayModel(browserClock, setView));
  useLayoutEffect(() => followTheme(), []);
  useOverlayEvents(model);
  const { visible, phase, noticeLabel, elapsed } = view ?? model.view;
  const glyph = overlayGlyph(phase);
  return (
    <div class="stage" data-visible={visible ? "true" : "false"}>
      <div class="pill" data-tone={overlayTone(phase)} data-terminal={glyph === "spinner" ? "false" : "true"}>
        <div class="beam" aria-hidden="true" />
        <div class="face">
          <span class="indicator">
            <Glyph glyph={glyph} />
          </span>
          <span class="label">{phaseLabel(phase, noticeLabel)}</span>
          <span class="time">{formatElapsed(elapsed)}</span>
        </div>
      </div>
    </div>
  );
}
