// What the activity log and the Dashboard say about a stored-settings problem.

import type { SettingsProblem } from "../../shared/settings_problems";

export function settingsProblemLine(problem: SettingsProblem): string {
  switch (problem.kind) {
    case "unreadable":
      return problem.copyKey !== null
        ? `The stored settings could not be read (${problem.reason}), so Kestro uses its defaults. ` +
            `What was stored is kept in local storage under "${problem.copyKey}"; your next change writes new settings.`
        : `The stored settings could not be read (${problem.reason}), so Kestro uses its defaults and saves nothing over them.`;
    case "unwritable":
      return `A change to the settings could not be saved (${problem.reason}); the settings stay as they were stored.`;
    case "unsealed":
      return `An API key could not be stored (${problem.reason}); it works until Kestro closes and has to be entered again after that.`;
  }
}
