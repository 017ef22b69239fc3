// The main page's answers to the review window.
import { afterEach, describe, expect, it, vi } from "vitest";
import { saveSettings } from "../../shared/settings";
import { handleReviewAction, handleReviewDismissed, handleReviewRestyle } from "./review_events";
import { emitted, makeWorld, plain, sse, Target } from "./testing/fixture";

afterEach(() => vi.unstubAllGlobals());

const insert = (text: string, targetHwnd = Target) => ({ action: "insert", text, targetHwnd, source: "Selamat pagi", mode: "translate" });

describe("review-action", () => {
  it.each([
    ["the latest run's target, which had to select the whole field", Target, Target, true],
    ["a run with a normal selection", null, Target, false],
    ["another window than the run's target", Target, 9, false],
  ])("insert into %s", async (_name, selectAllTarget, hwnd, selectAllFirst) => {
    const world = await makeWorld();
    world.deps.state.selectAllTargetRef.current = selectAllTarget;
    await handleReviewAction(world.deps, insert("Good morning", hwnd));
    expect(world.backEnd.pastes).toEqual([
      {
        targetHwnd: hwnd,
        text: "Good morning",
        pasteCombo: "auto",
        undoOriginal: "Selamat pagi",
        undoMode: "translate",
        eraseInTerminal: true,
        selectAllFirst,
      },
    ]);
    expect(world.log).toEqual([expect.objectContaining({ message: "Inserted from Popup Review: 'Good morning'", type: "success" })]);
  });

  it("reads terminalReplace from storage when the insert arrives", async () => {
    const world = await makeWorld();
    saveSettings({ terminalReplace: false });
    await handleReviewAction(world.deps, insert("Good morning"));
    expect(world.backEnd.pastes[0]).toMatchObject({ eraseInTerminal: false });
  });

  it.each([
    ["insert", { pasteError: "The target window 4242 no longer exists; the text is on the clipboard." }, "Popup Review insert failed: The target window 4242 no longer exists; the text is on the clipboard."],
    ["copy", { copyError: "the clipboard owner window is missing" }, "Popup Review copy failed: the clipboard owner window is missing"],
  ])("reports a failed %s instead of its success line", async (action, options, line) => {
    const world = await makeWorld(options);
    await handleReviewAction(world.deps, { ...insert("Good morning"), action });
    expect(world.log).toEqual([expect.objectContaining({ message: line, type: "error" })]);
  });

  it("copies the text", async () => {
    const world = await makeWorld();
    await handleReviewAction(world.deps, { ...insert("Good morning"), action: "copy" });
    expect(world.backEnd.clipboard).toBe("Good morning");
    expect(world.lines()).toEqual(["Copied result to clipboard"]);
  });

  it("dismissal by the page and by a lost focus log the same line and stop the stream", async () => {
    const world = await makeWorld();
    for (const dismiss of [
      () => handleReviewAction(world.deps, { action: "dismiss", text: "", targetHwnd: 0, source: "", mode: "translate" }),
      async () => handleReviewDismissed(world.deps),
    ]) {
      const running = new AbortController();
      world.deps.state.streamAbortRef.current = running;
      await dismiss();
      expect(running.signal.aborted).toBe(true);
      expect(world.deps.state.streamAbortRef.current).toBeNull();
    }
    expect(world.lines()).toEqual(["Dismissed Popup Review — nothing was inserted", "Dismissed Popup Review — nothing was inserted"]);
    expect(world.backEnd.pastes).toEqual([]);
  });
});

describe("review-restyle", () => {
  const restyle = { style: "formal", source: "Selamat pagi", mode: "translate" };

  it("streams the new wording back and ends it", async () => {
    const world = await makeWorld({}, () => ({ pieces: sse("Good", " morning, sir") }));
    await handleReviewRestyle(world.deps, restyle);
    expect(emitted(world, "review-stream")).toEqual(["Good", "Good morning, sir"]);
    expect(emitted(world, "review-stream-end")).toEqual([{ text: "Good morning, sir", elapsedMs: expect.any(Number) }]);
    expect(world.lines()).toEqual(["Popup Review option: formal", "Popup Review (formal): 'Good morning, sir'"]);
    expect(world.deps.state.streamAbortRef.current).toBeNull();
    // A restyle takes neither the busy flag nor the pill.
    expect(world.backEnd.overlay).toEqual({ shown: [], phases: [], hidden: [] });
  });

  it("sends no stream with streaming off, and one end", async () => {
    const world = await makeWorld({}, () => ({ pieces: plain("Good morning, sir") }), { streamingEnabled: false });
    await handleReviewRestyle(world.deps, restyle);
    expect(emitted(world, "review-stream")).toEqual([]);
    expect(emitted(world, "review-stream-end")).toHaveLength(1);
  });

  it("tells the review page why a restyle failed", async () => {
    const world = await makeWorld({}, () => ({ status: 500, pieces: ["overloaded"] }));
    await handleReviewRestyle(world.deps, restyle);
    expect(emitted(world, "review-restyle-failed")).toEqual(["Provider HTTP 500: overloaded"]);
    expect(world.log.at(-1)).toEqual(expect.objectContaining({ message: "Popup Review option failed: Provider HTTP 500: overloaded", type: "error" }));
  });

  it("a second restyle stops the first, which ends without a word", async () => {
    let asked = 0;
    const world = await makeWorld({}, () => (asked++ === 0 ? { pieces: sse("First").slice(0, 1), hang: "body" } : { pieces: sse("Second") }));
    const first = handleReviewRestyle(world.deps, restyle);
    await vi.waitFor(() => expect(emitted(world, "review-stream")).toEqual(["First"]));
    await handleReviewRestyle(world.deps, { ...restyle, style: "casual" });
    await first;
    expect(world.provider.requests[0]?.cancelled).toBe(true);
    expect(emitted(world, "review-stream-end")).toEqual([{ text: "Second", elapsedMs: expect.any(Number) }]);
    expect(emitted(world, "review-restyle-failed")).toEqual([]);
    expect(world.lines()).toEqual(["Popup Review option: formal", "Popup Review option: casual", "Popup Review (casual): 'Second'"]);
  });
});
