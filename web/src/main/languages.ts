// The language choices: the stored value is the text the prompt builder puts into the prompt.

export interface LanguageOption {
  value: string;
  label: string;
}

export const SourceLanguages: readonly LanguageOption[] = [
  { value: "Auto-Detect", label: "Auto-detect" },
  { value: "Indonesian", label: "Indonesian" },
  { value: "English", label: "English" },
  { value: "Japanese", label: "Japanese" },
  { value: "Mandarin Chinese", label: "Chinese (Mandarin)" },
  { value: "Korean", label: "Korean" },
  { value: "German", label: "German" },
  { value: "French", label: "French" },
  { value: "Spanish", label: "Spanish" },
];

export const TargetLanguages: readonly LanguageOption[] = [
  { value: "Indonesian or English", label: "Auto (ID ↔ EN)" },
  ...SourceLanguages.slice(1),
];

export function sourceLanguageValue(stored: string | undefined | null): string {
  return stored ? stored : "Auto-Detect";
}
