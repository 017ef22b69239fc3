import { describe, expect, it } from "vitest";
import {
  commandForKey,
  initialReviewState,
  modeLabel,
  onRestyleFailed,
  onShow,
  onStream,
  onStreamEnd,
  requestRestyle,
  setEditing,
  setText,
  type ReviewState,
} from "./review_state";

const review = { source: "halo dunia", result: "hello world", mode: "translate", targetHwnd: 77, elapsedMs: 812, streaming: false };
const shown = (payload: object = review, highlight: unknown = true) => onShow(initialReviewState, payload, highlight);
const streamed = () => shown({ ...review, result: "", elapsedMs: 0, streaming: true });

describe("review events", () => {
  it("starts a review on show and ignores a show without a payload", () => {
    expect(shown()).toEqual({
      payload: review, text: "hello world", streaming: false, elapsedMs: 812, highlight: true,
      editing: false, activeStyle: null, optionError: null, snapshot: null,
    });
    expect(onShow(initialReviewState, null, true)).toBe(initialReviewState);
    expect(onShow(initialReviewState, "text", true)).toBe(initialReviewState);
  });

  it.each([
    [false, false],
    [true, true],
    [null, true],
    [undefined, true],
    ["false", true],
  ])("highlightChanges %s turns the highlight on: %s", (setting, expected) => {
    expect(shown(review, setting).highlight).toBe(expected);
  });

  it("takes streaming only when it is exactly true", () => {
    expect(shown({ ...review, streaming: "yes" }).streaming).toBe(false);
    expect(shown({ ...review, streaming: true }).streaming).toBe(true);
  });

  it("replaces text, time, style, message and edit mode with a second show", () => {
    let state = requestRestyle(setEditing(shown(), true), "formal")!.state;
    state = onRestyleFailed(state, "rate limited");
    state = setEditing(state, true);
    const next = onShow(state, { ...review, result: "second", elapsedMs: 90 }, true);
    expect(next).toMatchObject({ text: "second", elapsedMs: 90, editing: false, activeStyle: null, optionError: null, snapshot: null });
  });

  it("streams a review: the whole text so far, then the final text and time", () => {
    let state = streamed();
    expect(state).toMatchObject({ streaming: true, elapsedMs: 0, text: "" });
    state = onStream(state, "hel");
    state = onStream(state, "hello wo");
    expect(state).toMatchObject({ streaming: true, text: "hello wo" });
    state = onStreamEnd(state, { text: "hello world", elapsedMs: 1234 });
    expect(state).toMatchObject({ streaming: false, text: "hello world", elapsedMs: 1234 });
  });

  it("stays consistent when events come out of order", () => {
    // A stream while nothing is shown changes only the hidden text.
    const hidden = onStream(initialReviewState, "late");
    expect(hidden).toMatchObject({ payload: null, text: "late", streaming: false });
    // An end without a show: still nothing shown, keys still ignored.
    const ended = onStreamEnd(hidden, { text: "final", elapsedMs: 5 });
    expect(ended).toMatchObject({ payload: null, text: "final", streaming: false });
    expect(commandForKey(ended, { key: "Enter", shiftKey: false })).toBeNull();
    // A stream after the end (or from an earlier review) replaces the text, never restarts streaming.
    const after = onStream(onStreamEnd(streamed(), { text: "done", elapsedMs: 9 }), "stale chunk");
    expect(after).toMatchObject({ streaming: false, text: "stale chunk", elapsedMs: 9 });
    // Malformed payloads.
    expect(onStream(shown(), undefined).text).toBe("");
    expect(onStreamEnd(streamed(), null)).toEqual(streamed());
    expect(onStreamEnd(streamed(), {})).toMatchObject({ text: "", elapsedMs: 0, streaming: false });
  });

  it.each([
    ["a message", "rate limited", "rate limited"],
    ["no message", undefined, "That option did not work. Try again."],
    ["an empty message", "", "That option did not work. Try again."],
  ])("a failed rewrite with %s brings back the draft and style before it", (_name, message, shownMessage) => {
    let state = requestRestyle(shown(), "casual")!.state;
    state = onStreamEnd(state, { text: "hey world", elapsedMs: 50 });
    state = setText(state, "hey there world"); // edited after the first rewrite
    state = requestRestyle(state, "formal")!.state;
    state = onStream(state, "Good");
    state = onRestyleFailed(state, message);
    expect(state).toMatchObject({ text: "hey there world", activeStyle: "casual", streaming: false, optionError: shownMessage });
  });

  it("a failed rewrite with none pending only ends streaming and shows the message", () => {
    const state = onRestyleFailed(onStream(streamed(), "partial"), "boom");
    expect(state).toMatchObject({ text: "partial", activeStyle: null, streaming: false, optionError: "boom" });
  });
});

describe("rewrite requests", () => {
  it("start again from the source and keep edits only in the snapshot", () => {
    const edited = setText(setEditing(shown(), true), "my edit");
    const next = requestRestyle(edited, "shorter")!;
    expect(next.request).toEqual({ style: "shorter", source: "halo dunia", mode: "translate" });
    expect(next.state).toMatchObject({
      text: "", streaming: true, editing: false, activeStyle: "shorter", optionError: null,
      snapshot: { draft: "my edit", style: null },
    });
  });

  it("are refused without a review or while one streams", () => {
    expect(requestRestyle(initialReviewState, "formal")).toBeNull();
    expect(requestRestyle(streamed(), "formal")).toBeNull();
  });

  it("clear an earlier message and keep the style after success", () => {
    let state = onRestyleFailed(requestRestyle(shown(), "formal")!.state, "nope");
    state = requestRestyle(state, "formal")!.state;
    expect(state.optionError).toBeNull();
    state = onStreamEnd(state, { text: "Greetings, world.", elapsedMs: 700 });
    expect(state.activeStyle).toBe("formal");
  });
});

describe("the header's mode label", () => {
  const withStyle = (mode: unknown, style: ReviewState["activeStyle"]) => ({ ...shown({ ...review, mode }), activeStyle: style });
  it.each([
    ["translate", null, "Translate"],
    ["refine", null, "Refine"],
    ["translate", "formal", "Translate · Formal"],
    ["refine", "shorter", "Refine · Shorter"],
    ["translate", "retry", "Translate"],
    ["voice", "casual", "voice · Casual"],
    [undefined, null, "Translate"],
  ] as const)("mode %s with style %s reads %s", (mode, style, label) => {
    expect(modeLabel(withStyle(mode, style))).toBe(label);
  });
});

describe("keys", () => {
  const viewing = shown();
  const editing = setEditing(shown(), true);
  const streaming = streamed();
  const press = (key: string, shiftKey = false) => ({ key, shiftKey });
  it.each([
    ["Escape while viewing dismisses", viewing, press("Escape"), { kind: "finish", action: "dismiss" }],
    ["Escape while streaming dismisses", streaming, press("Escape"), { kind: "finish", action: "dismiss" }],
    ["Escape while editing leaves edit mode", editing, press("Escape"), { kind: "leave-edit" }],
    ["Enter inserts", viewing, press("Enter"), { kind: "finish", action: "insert" }],
    ["Enter in the editor inserts", editing, press("Enter"), { kind: "finish", action: "insert" }],
    ["Shift+Enter in the editor breaks the line", editing, press("Enter", true), null],
    ["Enter while streaming is left alone", streaming, press("Enter"), null],
    ["1 asks for formal", viewing, press("1"), { kind: "restyle", style: "formal" }],
    ["4 asks for another wording", viewing, press("4"), { kind: "restyle", style: "retry" }],
    ["5 is left alone", viewing, press("5"), null],
    ["2 while streaming is left alone", streaming, press("2"), null],
    ["3 in the editor types", editing, press("3"), null],
    ["c copies", viewing, press("c"), { kind: "finish", action: "copy" }],
    ["C copies", viewing, press("C", true), { kind: "finish", action: "copy" }],
    ["c in the editor types", editing, press("c"), null],
    ["e edits", viewing, press("e"), { kind: "edit" }],
    ["E while streaming is left alone", streaming, press("E"), null],
    ["nothing is handled with no review shown", initialReviewState, press("Escape"), null],
  ] as const)("%s", (_name, state, key, command) => {
    expect(commandForKey(state, key)).toEqual(command);
  });
});
