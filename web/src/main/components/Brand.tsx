// Kestro's own marks, drawn as round-capped strokes: the square logo mark with a lower-case "k"
// and the lower-case word "kestro", each with one short accent bar.

export function LogoMark({ size = 28 }: { size?: number }) {
  return (
    <svg class="logo-mark" width={size} height={size} viewBox="0 0 1024 1024" aria-hidden="true" focusable="false">
      <rect width="1024" height="1024" rx="230" fill="var(--brand-800)" />
      <g fill="none" stroke-linecap="round" stroke-linejoin="round" stroke-width="112">
        <path d="M370 240V784M650 424 398 620M520 570 668 784" stroke="var(--paper)" />
        <path d="M756 784H790" stroke="var(--brand-300)" />
      </g>
    </svg>
  );
}

// Letters on a 100-unit high box: baseline at 80, x-height at 40, ascenders at 14.
const WordStrokes =
  "M8 14V80M38 40 12 62M22 54 40 80" + // k
  "M58 60H96A19 20 0 1 0 90 74" + // e
  "M134 46Q129 40 119 40Q106 40 106 50Q106 58 120 60Q134 62 134 70Q134 80 120 80Q108 80 104 73" + // s
  "M154 22V70Q154 80 164 80M144 42H166" + // t
  "M180 40V80M180 58Q180 40 202 41" + // r
  "M232 40A19 20 0 1 1 231.9 40Z"; // o
const WordWidth = 290;
const WordHeight = 100;

export function Wordmark({ height = 22 }: { height?: number }) {
  return (
    <svg
      class="wordmark"
      role="img"
      aria-label="Kestro"
      height={height}
      width={(height * WordWidth) / WordHeight}
      viewBox={`0 0 ${WordWidth} ${WordHeight}`}
    >
      <g fill="none" stroke-linecap="round" stroke-linejoin="round" stroke-width="12">
        <path d={WordStrokes} stroke="currentColor" />
        <path d="M266 80H280" stroke="var(--accent)" />
      </g>
    </svg>
  );
}
