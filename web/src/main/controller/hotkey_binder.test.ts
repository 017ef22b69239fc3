import { describe, expect, it, vi } from "vitest";
import type { AddLog, LogType } from "./context";
import { dispatchHotkey, registerShortcuts, shortcutTexts, subscribeAll, type HotkeyHandlers } from "./hotkey_binder";

function collector() {
  const lines: [string, LogType | undefined][] = [];
  const addLog: AddLog = (message, type) => void lines.push([message, type]);
  return { lines, addLog };
}

const defaults = ["Ctrl+Alt+1", "Ctrl+Alt+2", "Ctrl+Alt+3", "Ctrl+Alt+4", "Ctrl+Alt+Z"] as const;

describe("shortcutTexts", () => {
  it("fills a cleared or missing combo with its default, so the hotkey stays bound", () => {
    expect(shortcutTexts({ translateReplace: "Ctrl+Shift+T", popupReview: "", refineReplace: "Alt+R" })).toEqual([
      "Ctrl+Shift+T", "Ctrl+Alt+2", "Alt+R", "Ctrl+Alt+4", "Ctrl+Alt+Z",
    ]);
    expect(shortcutTexts(undefined)).toEqual([...defaults]);
  });
});

describe("registerShortcuts", () => {
  const pick = "that hotkey will not respond; pick another combo in Settings → Shortcuts";
  it.each<[string, () => Promise<string | null>, [string, LogType]]>([
    ["all five", async () => "Registered 5/5 shortcuts", ["Registered 5/5 shortcuts — Ctrl+Alt+1, Ctrl+Alt+2, Ctrl+Alt+3, Ctrl+Alt+4 & Ctrl+Alt+Z", "info"]],
    [
      "one taken by another app",
      async () => "Registered 4/5 shortcuts. Failed: Popup (Ctrl+Alt+2): taken by another app",
      ["Registered 4/5 shortcuts. Failed: Popup (Ctrl+Alt+2): taken by another app — " + pick, "error"],
    ],
    ["no answer", async () => null, ["Shortcut binding returned nothing — " + pick, "error"]],
    ["an exception", () => Promise.reject(new Error("bridge closed")), ["Shortcut binding error: bridge closed", "error"]],
  ])("%s", async (_name, answer, line) => {
    const { lines, addLog } = collector();
    const send = vi.fn(answer);
    await registerShortcuts(send, [...defaults], addLog);
    expect(send).toHaveBeenCalledWith(...defaults);
    expect(lines).toEqual([line]);
  });
});

describe("dispatchHotkey", () => {
  function handlers() {
    return {
      translate: vi.fn(),
      popup: vi.fn(),
      refine: vi.fn(),
      voice: vi.fn(),
      undo: vi.fn(async () => {
        throw new Error("never reaches the subscription");
      }),
    } satisfies HotkeyHandlers;
  }

  it("logs the press and calls the current handler of the action", () => {
    const { lines, addLog } = collector();
    const cell = { current: handlers() as HotkeyHandlers };
    const log = { current: addLog };
    dispatchHotkey("voice", cell, log);
    const later = handlers();
    cell.current = later;
    dispatchHotkey("refine", cell, log);
    dispatchHotkey("undo", cell, log);
    expect(later.refine).toHaveBeenCalledTimes(1);
    expect(later.undo).toHaveBeenCalledTimes(1);
    expect(lines).toEqual([
      ["Hotkey PRESSED: Voice Input Mode", "hotkey"],
      ["Hotkey PRESSED: Refine & Replace", "hotkey"],
      ["Hotkey PRESSED: Undo Replace", "hotkey"],
    ]);
  });

  it.each([["copy"], ["toString"], [null], [5]])("ignores %s silently", (payload) => {
    const { lines, addLog } = collector();
    const all = handlers();
    dispatchHotkey(payload, { current: all }, { current: addLog });
    expect(lines).toEqual([]);
    expect(Object.values(all).every((handler) => handler.mock.calls.length === 0)).toBe(true);
  });
});

describe("subscribeAll", () => {
  it("drops a subscription confirmed only after the page closed", async () => {
    let confirm: (() => void) | undefined;
    const unlisten = vi.fn(async () => undefined);
    const listen = vi.fn(
      (event: string) =>
        new Promise<() => Promise<void>>((resolve) => {
          if (event === "late") confirm = () => resolve(unlisten);
          else resolve(unlisten);
        }),
    );
    const close = subscribeAll(listen, [["early", () => undefined], ["late", () => undefined]]);
    await Promise.resolve();
    close();
    expect(unlisten).toHaveBeenCalledTimes(1);
    confirm?.();
    await vi.waitFor(() => expect(unlisten).toHaveBeenCalledTimes(2));
    expect(listen.mock.calls.map(([event]) => event)).toEqual(["early", "late"]);
  });
});
