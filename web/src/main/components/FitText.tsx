// A name in large type that fits its box: the type shrinks, down to a floor, until the name fits
// on one line; a name still too long there wraps onto two lines and ends in an ellipsis after
// them. The whole name is always its tooltip.
import { useLayoutEffect, useRef } from "preact/hooks";
import "./FitText.css";

// The size at which `text` fits `room` pixels, from its width `wide` at size `size`: type of the
// same face scales with its size, so one measure is enough; whole pixels, never below `min`.
export function fittedSize(size: number, wide: number, room: number, min: number): number {
  if (wide <= room) return size;
  return Math.max(min, Math.floor((size * room) / wide));
}

export function FitText({ text, max, min, id, className }: { text: string; max: number; min: number; id?: string; className?: string }) {
  const box = useRef<HTMLSpanElement>(null);

  useLayoutEffect(() => {
    const element = box.current;
    if (!element) return;
    let width = -1;
    const fit = () => {
      if (element.clientWidth === width) return;
      width = element.clientWidth;
      element.dataset["wrap"] = "no";
      element.style.fontSize = `${max}px`;
      let size = fittedSize(max, element.scrollWidth, width, min);
      element.style.fontSize = `${size}px`;
      // Rounding and kerning may leave a pixel over: a size smaller still.
      while (element.scrollWidth > width && size > min) element.style.fontSize = `${--size}px`;
      if (element.scrollWidth > width) element.dataset["wrap"] = "yes";
    };
    fit();
    // The display face may arrive after the first measure, with other widths than its stand-in.
    const refit = () => {
      width = -1;
      fit();
    };
    document.fonts?.addEventListener("loadingdone", refit);
    const watch = typeof ResizeObserver === "undefined" ? null : new ResizeObserver(fit);
    watch?.observe(element);
    return () => {
      document.fonts?.removeEventListener("loadingdone", refit);
      watch?.disconnect();
    };
  }, [text, max, min]);

  return (
    <span ref={box} id={id} class={className ? `fit-text ${className}` : "fit-text"} title={text}>
      {text}
    </span>
  );
}
