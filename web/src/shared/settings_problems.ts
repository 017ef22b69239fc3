// What went wrong with the stored settings in this page, for the main window to tell the user: a
// stored document that could not be read, a change that could not be written, an API key that
// could not be sealed. Each kind is told once until it changes or clears.

import { settingsSession } from "./settings_session";

export type SettingsProblem =
  // The stored document is no settings document (or storage could not be read): the settings
  // are the defaults, and what was stored is kept under copyKey (null: no copy could be made).
  | { kind: "unreadable"; reason: string; copyKey: string | null }
  // The latest change could not be written: the settings stay as they were stored.
  | { kind: "unwritable"; reason: string }
  // A key could not be sealed: it works in this page until it closes, and is not stored.
  | { kind: "unsealed"; reason: string };

export type SettingsProblemKind = SettingsProblem["kind"];

// Called with every problem now standing, and the one just added (null when one cleared).
export type SettingsProblemListener = (problems: SettingsProblem[], added: SettingsProblem | null) => void;

function tell(added: SettingsProblem | null): void {
  const problems = settingsProblems();
  for (const listener of settingsSession().problemListeners) listener(problems, added);
}

export function reportSettingsProblem(problem: SettingsProblem): void {
  const standing = settingsSession().problems;
  const before = standing.get(problem.kind);
  if (before !== undefined && JSON.stringify(before) === JSON.stringify(problem)) return;
  standing.set(problem.kind, problem);
  tell(problem);
}

export function clearSettingsProblem(kind: SettingsProblemKind): void {
  if (settingsSession().problems.delete(kind)) tell(null);
}

export function settingsProblems(): SettingsProblem[] {
  return [...settingsSession().problems.values()];
}

export function watchSettingsProblems(listener: SettingsProblemListener): () => void {
  const listeners = settingsSession().problemListeners;
  listeners.add(listener);
  return () => listeners.delete(listener);
}
