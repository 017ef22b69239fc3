// @vitest-environment happy-dom
// The recorder as the main window runs it, in a small DOM: what a recording does with the
// global hotkeys on each way out, and what it saves.
import { h, render } from "preact";
import { useState } from "preact/hooks";
import { act } from "preact/test-utils";
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import type { ShortcutKey } from "./controller/context";
import { useShortcutRecorder } from "./shortcut_recorder";

let calls: string[];
let setRecording: (key: ShortcutKey | null) => void;
let recording: ShortcutKey | null;
let root: HTMLElement;

function Probe() {
  const [row, setRow] = useState<ShortcutKey | null>(null);
  recording = row;
  setRecording = setRow;
  useShortcutRecorder({
    recordingShortcut: row,
    setRecordingShortcut: setRow,
    updateShortcut: (key, combo) => calls.push(`save ${key} ${combo}`),
    addLog: (message, type) => calls.push(`log ${type}: ${message}`),
    suspend: async (suspended) => {
      calls.push(suspended ? "release" : "resume");
    },
  });
  return null;
}

async function settle() {
  for (let i = 0; i < 5; i++) await act(async () => new Promise((resolve) => setTimeout(resolve, 0)));
}

async function press(init: KeyboardEventInit) {
  const event = new KeyboardEvent("keydown", { bubbles: true, cancelable: true, ...init });
  document.body.dispatchEvent(event);
  await settle();
  return event;
}

beforeEach(async () => {
  calls = [];
  root = document.createElement("div");
  document.body.append(root);
  render(h(Probe, null), root);
  await settle();
  setRecording("translateReplace");
  await settle();
});

afterEach(() => {
  render(null, root);
  root.remove();
});

describe("useShortcutRecorder", () => {
  it("releases the hotkeys, refuses what cannot be bound, and resumes before saving", async () => {
    const typed = await press({ key: "a", code: "KeyA", shiftKey: true });
    expect(typed.defaultPrevented).toBe(true);
    await press({ key: "Control", code: "ControlLeft", ctrlKey: true });
    await press({ key: "k", code: "KeyK", ctrlKey: true, altKey: true });
    expect(calls).toEqual([
      "release",
      "log error: A global hotkey needs Ctrl, Alt or Super — keep recording",
      "resume",
      "save translateReplace Ctrl+Alt+K",
    ]);
    expect(recording).toBeNull();
  });

  it.each<[string, () => void]>([
    ["Escape", () => document.body.dispatchEvent(new KeyboardEvent("keydown", { key: "Escape", code: "Escape", ctrlKey: true, bubbles: true }))],
    ["the window losing the focus", () => window.dispatchEvent(new Event("blur"))],
  ])("%s ends the recording once and gives the hotkeys back", async (_what, leave) => {
    leave();
    window.dispatchEvent(new Event("blur"));
    await settle();
    expect(calls).toEqual(["release", "resume", "log info: Cancelled hotkey recording"]);
    expect(recording).toBeNull();
  });

  it("moving to another row resumes and releases again; leaving the page resumes", async () => {
    setRecording("popupReview");
    await settle();
    render(null, root);
    await settle();
    expect(calls).toEqual(["release", "resume", "release", "resume"]);
  });

  // WebKitGTK reports the Super key's own press and release, but sets no meta flag on
  // the keys pressed while it is held.
  it.each([
    ["OSLeft", "Super"],
    ["MetaRight", "Meta"],
  ])("the Super key held as %s counts as Super until it is released", async (code, key) => {
    await press({ key, code });
    await press({ key: "F9", code: "F9" });
    expect(calls).toEqual(["release", "resume", "save translateReplace Super+F9"]);

    setRecording("popupReview");
    await settle();
    await press({ key, code });
    document.body.dispatchEvent(new KeyboardEvent("keyup", { key, code, bubbles: true }));
    await press({ key: "a", code: "KeyA" });
    expect(calls.slice(3)).toEqual(["release", "log error: A global hotkey needs Ctrl, Alt or Super — keep recording"]);
  });

  // AltGr on a German or French layout (the right Alt; on a US layout with an XKB option too):
  // WebKitGTK reports its press as "AltGraph" and sets no alt flag on the keys pressed with it.
  // Saved as Ctrl+Q, Ctrl+AltGr+Q would show a combination the user did not press, which does
  // not fire for the keys pressed.
  it("refuses a combination pressed with AltGr and records the next one without it", async () => {
    await press({ key: "Control", code: "ControlLeft", ctrlKey: true });
    await press({ key: "AltGraph", code: "AltRight", ctrlKey: true });
    await press({ key: "@", code: "KeyQ", ctrlKey: true });
    expect(calls).toEqual([
      "release",
      "log error: 'AltRight' can't be used in a global hotkey — try a letter, digit or F-key",
    ]);
    expect(recording).toBe("translateReplace");

    document.body.dispatchEvent(new KeyboardEvent("keyup", { key: "AltGraph", code: "AltRight", bubbles: true }));
    await press({ key: "q", code: "KeyQ", ctrlKey: true, altKey: true });
    expect(calls.slice(2)).toEqual(["resume", "save translateReplace Ctrl+Alt+Q"]);
  });

  it("ignores key presses once the recording has ended", async () => {
    setRecording(null);
    await settle();
    await press({ key: "k", code: "KeyK", ctrlKey: true });
    expect(calls).toEqual(["release", "resume"]);
  });
});
