import { afterEach, describe, expect, it, vi } from "vitest";
import * as commands from "./commands";
import { installBridge } from "./testing/fakes";

afterEach(() => {
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
});

describe("outside the shell", () => {
  it("answers the neutral values and sends nothing", async () => {
    vi.stubGlobal("window", {});
    expect(await commands.captureForegroundWindow()).toBe(0);
    expect(await commands.isOwnWindowCheck(5)).toBe(false);
    expect(await commands.detectPasteTarget(5)).toBe("ctrl_v:browser");
    expect(await commands.requestSelection(true)).toEqual({ text: "", selectedAll: false });
    expect(await commands.requestUndo(10)).toBeNull();
    expect(await commands.sendShortcutSet("a", "b", "c", "d", "e")).toBeNull();
    await expect(commands.pasteIntoApp(1, "x", "auto")).resolves.toBeUndefined();
    await expect(commands.emitReviewStream("so far")).resolves.toBeUndefined();
    await expect(commands.setStartAtLogin(true)).resolves.toBeUndefined();
  });
});

describe("inside the shell", () => {
  it("sends each command with exactly its argument keys", async () => {
    const { calls } = installBridge({
      write_and_paste_to_app: () => null,
      update_native_shortcuts: () => "registered",
      show_review_window: () => null,
      hide_overlay_window: () => null,
    });
    await commands.pasteIntoApp(7, "text", "auto");
    await commands.pasteIntoApp(7, "text", "ctrl_v", { original: "orig", mode: "refine" }, true, false);
    await commands.sendShortcutSet("Ctrl+Alt+1", "", "", "Ctrl+Alt+4", "");
    await commands.openReview({ source: "s", result: "r", mode: "translate", targetHwnd: 3, elapsedMs: 9 });
    await commands.hideStatusOverlay();
    expect(calls.map((c) => [c.cmd, c.args])).toEqual([
      ["write_and_paste_to_app", { targetHwnd: 7, text: "text", pasteCombo: "auto" }],
      [
        "write_and_paste_to_app",
        { targetHwnd: 7, text: "text", pasteCombo: "ctrl_v", undoOriginal: "orig", undoMode: "refine", eraseInTerminal: true, selectAllFirst: false },
      ],
      ["update_native_shortcuts", { translateShortcut: "Ctrl+Alt+1", popupShortcut: "", voiceShortcut: "Ctrl+Alt+4" }],
      ["show_review_window", { source: "s", result: "r", mode: "translate", targetHwnd: 3, elapsedMs: 9, streaming: false }],
      ["hide_overlay_window", { status: "abort" }],
    ]);
  });

  it("turns failures into neutral values, except the selection's error text", async () => {
    vi.spyOn(console, "warn").mockImplementation(() => {});
    installBridge({
      capture_selected_text_from_app: () => {
        throw "Selection too long (over 20000 characters)";
      },
      detect_terminal_target: () => "",
      is_own_window: () => {
        throw "boom";
      },
      write_clipboard_text: () => {
        throw "no owner window";
      },
    });
    expect(await commands.requestSelection()).toEqual({
      text: "",
      selectedAll: false,
      error: "Selection too long (over 20000 characters)",
    });
    expect(await commands.detectPasteTarget(1)).toBe("ctrl_v:unknown");
    expect(await commands.isOwnWindowCheck(1)).toBe(false);
    await expect(commands.copyToClipboard("x")).resolves.toBeUndefined();
    expect(await commands.captureForegroundWindow()).toBe(0); // not even a command here
  });

  it("reads a capture's answer strictly and passes a broadcast failure on", async () => {
    const { bridge } = installBridge({
      capture_selected_text_from_app: () => ({ text: 5, selectedAll: "yes", leading: 1, trailing: null }),
    });
    expect(await commands.requestSelection()).toEqual({ text: "", selectedAll: false, leading: "", trailing: "" });
    vi.mocked(bridge.emit).mockRejectedValueOnce("event refused");
    await expect(commands.emitReviewStreamEnd("t", 3)).rejects.toBe("event refused");
    expect(bridge.emit).toHaveBeenCalledWith("review-stream-end", { text: "t", elapsedMs: 3 });
  });

  it("loads the log-in launch binding on first use", async () => {
    const { calls } = installBridge({ "autostart.enable": () => null, "autostart.disable": () => null });
    await commands.setStartAtLogin(true);
    await commands.setStartAtLogin(false);
    expect(calls.map((c) => c.cmd)).toEqual(["autostart.enable", "autostart.disable"]);
  });
});
