// What the Prompts page shows of a prompt text.
import type { PromptSettings } from "../shared/settings";

export const TranslateWarning =
  "This prompt names no target language variable, so your target language setting will be ignored.";

// Only the exact placeholders count; "{{ targetLang }}" with blanks inside still warns.
export function translateWarning(prompts: PromptSettings): string | null {
  const text = prompts.translate;
  if (!prompts.useCustom || typeof text !== "string") return null;
  return text.includes("{{targetLang}}") || text.includes("{{targetInstruction}}") ? null : TranslateWarning;
}

// Above this a prompt is most likely pasted by mistake: every request sends all of it.
export const LongPromptChars = 20000;

export function longPromptNote(text: string): string | null {
  return text.length > LongPromptChars
    ? `This prompt is ${text.length.toLocaleString("en-US")} characters long. Every request sends all of it, which makes requests slow and may exceed the model's limit.`
    : null;
}
