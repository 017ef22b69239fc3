import { afterEach, describe, expect, it, vi } from "vitest";
import type { UndoResult } from "../../shared/commands";
import { makeWorld } from "./testing/fixture";
import { describeUndoResult, handleUndoHotkey, type UndoDescription } from "./undo_flow";

afterEach(() => vi.unstubAllGlobals());

const untouched = "Undo: left the document untouched because ";
const copied = " — original text is on the clipboard";

describe("describeUndoResult", () => {
  it.each<[string, UndoResult | null, UndoDescription]>([
    ["no answer", null, { label: "Undo failed", log: "Undo failed — native call returned nothing", type: "error" }],
    ["restored", { status: "undone", reason: "", mode: "translate" }, { label: "Undone", log: "Undo: original text restored", type: "success" }],
    ["nothing stashed", { status: "empty", reason: "", mode: "translate" }, { label: "Nothing to undo", log: "Undo: nothing to undo", type: "info" }],
    ["expired replace", { status: "expired", reason: "", mode: "refine" }, { label: "Expired · original copied", log: "Undo expired — original text is on the clipboard", type: "info" }],
    ["expired voice paste", { status: "expired", reason: "", mode: "voice" }, { label: "Undo expired", log: "Undo expired", type: "info" }],
    ["terminal", { status: "clipboard", reason: "terminal", mode: "translate" }, { label: "Original copied", log: untouched + "terminals have no keyboard selection" + copied, type: "info" }],
    ["window closed", { status: "clipboard", reason: "window-closed", mode: "translate" }, { label: "Original copied", log: untouched + "the target window was closed" + copied, type: "info" }],
    ["too long", { status: "clipboard", reason: "too-long", mode: "refine" }, { label: "Original copied", log: untouched + "the text is too long to select safely" + copied, type: "info" }],
    ["edited after the replace", { status: "clipboard", reason: "changed", mode: "translate" }, { label: "Text changed · copied", log: untouched + "the text was changed after the replace" + copied, type: "info" }],
    ["unknown reason", { status: "clipboard", reason: "toString", mode: "translate" }, { label: "Original copied", log: untouched + "it could not be verified" + copied, type: "info" }],
    ["voice paste in a terminal", { status: "clipboard", reason: "terminal", mode: "voice" }, { label: "Can't undo here", log: untouched + "terminals have no keyboard selection", type: "info" }],
  ])("%s", (_name, result, description) => {
    expect(describeUndoResult(result)).toEqual(description);
  });
});

describe("handleUndoHotkey", () => {
  it("shows the answer as a notice, logs it, and sends 10 minutes when none are set", async () => {
    const world = await makeWorld({ undoAnswer: { status: "undone", reason: null, mode: "translate" } }, undefined, {
      undoExpiryMinutes: 0,
    });
    await handleUndoHotkey(world.deps);
    expect(world.calls.find((c) => c.cmd === "undo_last_replace")?.args).toEqual({ expiryMinutes: 10 });
    expect(world.backEnd.overlay.shown).toEqual(["undo"]);
    expect(world.backEnd.overlay.hidden).toEqual([{ status: "notice", label: "Undone" }]);
    expect(world.log).toEqual([expect.objectContaining({ message: "Undo: original text restored", type: "success" })]);
    expect(world.deps.state.isProcessingRef.current).toBe(false);
  });

  it("answers a failed command with the notice 'Undo failed'", async () => {
    const world = await makeWorld();
    world.bridge.invoke = vi.fn(async (cmd: string) => {
      if (cmd === "undo_last_replace") throw "the runtime is gone";
      return null;
    });
    await handleUndoHotkey(world.deps);
    expect(world.lines()).toEqual(["Undo failed — native call returned nothing"]);
    expect(world.deps.state.isProcessingRef.current).toBe(false);
  });

  it("uses the pill's failure status only for an exception", async () => {
    const world = await makeWorld();
    world.deps.ports = { ...world.ports, requestUndo: () => Promise.reject(new Error("broken")) };
    await handleUndoHotkey(world.deps);
    expect(world.lines()).toEqual(["Undo failed: broken"]);
    expect(world.backEnd.overlay.hidden).toEqual([{ status: "error", label: undefined }]);
    expect(world.deps.state.isProcessingRef.current).toBe(false);
  });
});
