// The activity-log line for a paste that had to change its text.
import { describe, expect, it } from "vitest";
import { pasteTextChangedLine } from "./paste_text_changed";

describe("pasteTextChangedLine", () => {
  it.each([
    [
      { targetHwnd: 8, reason: "terminal", lineBreaks: 2, tabs: 0, removed: 0 },
      "Pasted into the terminal as one line of plain text, so nothing runs before you press Enter: 2 line breaks became spaces",
    ],
    [
      { targetHwnd: 8, reason: "terminal", lineBreaks: 1, tabs: 1, removed: 3 },
      "Pasted into the terminal as one line of plain text, so nothing runs before you press Enter: " +
        "1 line break became a space, 1 tab became a space, 3 control characters were removed",
    ],
    [{ targetHwnd: 7, reason: "nul", removed: 1 }, "Removed 1 NUL character from the pasted text"],
    [{ targetHwnd: 7, reason: "nul", removed: 2 }, "Removed 2 NUL characters from the pasted text"],
  ])("%j", (payload, line) => {
    expect(pasteTextChangedLine(payload)).toBe(line);
  });

  it.each([
    null,
    "terminal",
    { reason: "terminal", lineBreaks: 0, tabs: 0, removed: 0 },
    { reason: "nul", removed: "2" },
    { reason: "something new", removed: 2 },
  ])("says nothing for %j", (payload) => {
    expect(pasteTextChangedLine(payload)).toBeNull();
  });
});
