// Turns a key press in the main window into an accelerator text the back end can register.
// Names come from the key's position (KeyboardEvent.code), so the layout does not matter.

const Named: Readonly<Record<string, string>> = {
  Space: "Space",
  Enter: "Enter",
  Tab: "Tab",
  Backspace: "Backspace",
  Insert: "Insert",
  Delete: "Delete",
  Home: "Home",
  End: "End",
  PageUp: "PageUp",
  PageDown: "PageDown",
  ArrowUp: "Up",
  ArrowDown: "Down",
  ArrowLeft: "Left",
  ArrowRight: "Right",
  Minus: "-",
  Equal: "=",
  BracketLeft: "[",
  BracketRight: "]",
  Backslash: "\\",
  Semicolon: ";",
  Quote: "'",
  Backquote: "`",
  Comma: ",",
  Period: ".",
  Slash: "/",
};

export function keyNameFromCode(code: string): string | null {
  let match = /^Key([A-Z])$/.exec(code);
  if (match) return match[1]!;
  match = /^Digit([0-9])$/.exec(code);
  if (match) return match[1]!;
  match = /^Numpad([0-9])$/.exec(code);
  if (match) return `Num${match[1]}`;
  match = /^F([1-9]|1[0-2])$/.exec(code);
  if (match) return code;
  return Object.prototype.hasOwnProperty.call(Named, code) ? Named[code]! : null;
}

export function isModifierCode(code: string): boolean {
  return /^(Control|Alt|Shift|Meta|OS)(Left|Right)?$/.test(code);
}

// The Windows key itself (Super on X11). WebKitGTK reports its own press and release but sets no
// meta flag on the keys pressed while it is held, so the recorder remembers it in between.
export function isWindowsKeyCode(code: string): boolean {
  return /^(Meta|OS)(Left|Right)?$/.test(code);
}

// AltGr (the key whose value is "AltGraph"; the right Alt on most layouts but US, or the key an
// XKB option makes it). It is a modifier of its own, not Alt: WebKitGTK sets no alt flag while it
// is held, and a hotkey grabbed for the other modifiers does not fire while it is down.
export function isAltGraphKey(key: string): boolean {
  return key === "AltGraph";
}

export interface RecordedKey {
  key: string;
  code: string;
  ctrlKey: boolean;
  altKey: boolean;
  shiftKey: boolean;
  metaKey: boolean;
  // The code of the AltGr key held down with this press, if one is.
  altGraphCode?: string | null;
}

export type RecorderStep =
  | { kind: "cancel" }
  | { kind: "ignore" }
  | { kind: "refuse"; message: string }
  | { kind: "save"; combo: string };

function cannotBeUsedText(code: string): string {
  return `'${code}' can't be used in a global hotkey — try a letter, digit or F-key`;
}

export const NeedsModifierText = "A global hotkey needs Ctrl, Alt or Super — keep recording";

// What one key press does to a recording.
export function recorderStep(press: RecordedKey): RecorderStep {
  if (press.key === "Escape") return { kind: "cancel" };
  const name = keyNameFromCode(press.code);
  if (name === null) {
    if (isModifierCode(press.code)) return { kind: "ignore" };
    return { kind: "refuse", message: cannotBeUsedText(press.code) };
  }
  if (!press.ctrlKey && !press.altKey && !press.metaKey) return { kind: "refuse", message: NeedsModifierText };
  // The combination has no name for AltGr: saved without it, it would show and fire for keys
  // other than the ones pressed.
  if (press.altGraphCode) return { kind: "refuse", message: cannotBeUsedText(press.altGraphCode) };
  const parts: string[] = [];
  if (press.ctrlKey) parts.push("Ctrl");
  if (press.altKey) parts.push("Alt");
  if (press.shiftKey) parts.push("Shift");
  if (press.metaKey) parts.push("Super");
  parts.push(name);
  return { kind: "save", combo: parts.join("+") };
}
