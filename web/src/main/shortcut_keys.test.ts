import { describe, expect, it } from "vitest";
import { NeedsModifierText, keyNameFromCode, recorderStep, type RecordedKey } from "./shortcut_keys";

function press(code: string, mods: string = "", key = "x"): RecordedKey {
  return {
    key,
    code,
    ctrlKey: mods.includes("c"),
    altKey: mods.includes("a"),
    shiftKey: mods.includes("s"),
    metaKey: mods.includes("w"),
  };
}

describe("keyNameFromCode", () => {
  it.each([
    ["KeyY", "Y"],
    ["Digit0", "0"],
    ["Numpad5", "Num5"],
    ["F12", "F12"],
    ["ArrowLeft", "Left"],
    ["PageDown", "PageDown"],
    ["Backslash", "\\"],
    ["Backquote", "`"],
    ["Minus", "-"],
    ["Period", "."],
  ])("%s records as %s", (code, name) => {
    expect(keyNameFromCode(code)).toBe(name);
  });

  it.each(["Escape", "F13", "F0", "NumpadAdd", "NumpadEnter", "CapsLock", "PrintScreen", "ControlLeft", "KeyAB", "toString"])(
    "%s cannot be bound",
    (code) => {
      expect(keyNameFromCode(code)).toBeNull();
    },
  );
});

describe("recorderStep", () => {
  it.each<[string, RecordedKey, ReturnType<typeof recorderStep>]>([
    ["modifiers alone are ignored", press("ControlLeft", "c", "Control"), { kind: "ignore" }],
    ["AltRight alone is ignored", press("AltRight", "ca", "Alt"), { kind: "ignore" }],
    ["MetaLeft alone is ignored", press("MetaLeft", "w", "Meta"), { kind: "ignore" }],
    ["modifiers in fixed order", press("KeyK", "sac"), { kind: "save", combo: "Ctrl+Alt+Shift+K" }],
    ["Super counts as a modifier", press("KeyA", "w"), { kind: "save", combo: "Super+A" }],
    ["number pad digit", press("Numpad5", "cs"), { kind: "save", combo: "Ctrl+Shift+Num5" }],
    ["F-key with Super", press("F9", "w"), { kind: "save", combo: "Super+F9" }],
    ["punctuation key", press("Minus", "ca"), { kind: "save", combo: "Ctrl+Alt+-" }],
    ["a dead key records its position", press("Backquote", "ca", "Dead"), { kind: "save", combo: "Ctrl+Alt+`" }],
    [
      "AltGr without Ctrl, Alt or Super asks for a modifier",
      { ...press("KeyQ", "", "@"), altGraphCode: "AltRight" },
      { kind: "refuse", message: NeedsModifierText },
    ],
    ["Shift alone is not enough", press("KeyA", "s"), { kind: "refuse", message: NeedsModifierText }],
    ["no modifier at all", press("KeyA"), { kind: "refuse", message: NeedsModifierText }],
    [
      "an unbindable key names its code",
      press("F13", "c"),
      { kind: "refuse", message: "'F13' can't be used in a global hotkey — try a letter, digit or F-key" },
    ],
    [
      "number pad plus is refused",
      press("NumpadAdd", "c"),
      { kind: "refuse", message: "'NumpadAdd' can't be used in a global hotkey — try a letter, digit or F-key" },
    ],
    ["Escape cancels even with Ctrl held", press("Escape", "c", "Escape"), { kind: "cancel" }],
  ])("%s", (_what, key, step) => {
    expect(recorderStep(key)).toEqual(step);
  });
});
