// The review popup: the source text, the result (streamed, with its changed words marked, or in an
// editor), the rewrite options and the footer's actions. The page decides when the window shows
// and how tall it is; every decision of the user goes to the main window as an event.
import { useEffect, useLayoutEffect, useMemo, useRef, useState } from "preact/hooks";
import { emit, invoke, listen, type Unlisten } from "../shared/bridge";
import { loadSettings } from "../shared/settings";
import { followTheme } from "../shared/theme";
import { presentationOutdated, presentReviewHeight } from "./present";
import { ReviewController, type ReviewPorts } from "./review_controller";
import {
  editsLabel,
  formatSeconds,
  modeLabel,
  payloadSource,
  RewriteOptions,
  wantsHighlight,
  type ReviewState,
} from "./review_state";
import { diffWords, type WordDiff } from "./word_diff";

// The changed words fade in one after another, 12 ms apart, the last no later than 240 ms.
const ChangeStaggerMs = 12;
const ChangeStaggerCapMs = 240;
// How often a streaming result is drawn again at most. A timer rather than an animation frame: the
// popup's page may not draw frames until the window is presented.
const StreamedViewMs = 16;

const shellPorts: ReviewPorts = {
  highlightSetting: () => loadSettings().highlightChanges,
  closeWindow: (restoreHwnd) => invoke("close_review_window", { restoreHwnd }),
  emit: (event, payload) => emit(event, payload),
  nextFrame: (run) => {
    const timer = setTimeout(run, StreamedViewMs);
    return () => clearTimeout(timer);
  },
};

function KeyChip({ children }: { children: string }) {
  return <span class="chip">{children}</span>;
}

function useReviewEvents(controller: ReviewController): void {
  useEffect(() => {
    const subscriptions: Promise<Unlisten>[] = [
      listen("review-show", (payload) => controller.show(payload)),
      listen("review-stream", (payload) => controller.stream(payload)),
      listen("review-stream-end", (payload) => controller.streamEnd(payload)),
      listen("review-restyle-failed", (payload) => controller.restyleFailed(payload)),
    ];
    return () => {
      for (const subscription of subscriptions) void subscription.then((unlisten) => unlisten());
    };
  }, [controller]);
}

// One key handler on the window, present only while a review is shown.
function useReviewKeys(controller: ReviewController, shown: boolean): void {
  useEffect(() => {
    if (!shown) return;
    const onKey = (event: KeyboardEvent) => {
      if (controller.key({ key: event.key, shiftKey: event.shiftKey })) event.preventDefault();
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, [controller, shown]);
}

// Presents the window whenever a review is shown and its payload or streaming state changes;
// nothing else (edit mode, typing, the highlight, streamed texts) changes its height.
//
// A finished result (the end of a stream, or a review that arrives whole) is presented as soon as
// it is in the document (a layout effect): presented after the next frame, the end of a long
// stream would wait a whole frame of laying out its text before the window is even asked for its
// final height, and then lay the text out again at that height. A streaming review is presented
// after the next frame (a passive effect; the hidden popup draws none, so Preact's fallback timer
// runs it): showing the window is heavy work in the web process that the pages share, and shown
// the moment the review arrives it would hold up the first streamed words, which mostly come within
// that time and are then in the window's first frame.
//
// The run asks the controller, not only this render, whether it is still current: it may wait for
// the fonts, and a key may finish the review meanwhile.
function usePresentation(
  state: ReviewState,
  controller: ReviewController,
  stage: { current: HTMLElement | null },
): void {
  const { payload, streaming } = state;
  useLayoutEffect(
    () => (streaming ? undefined : present(payload, streaming, controller, stage)),
    [payload, streaming, controller, stage],
  );
  useEffect(
    () => (streaming ? present(payload, streaming, controller, stage) : undefined),
    [payload, streaming, controller, stage],
  );
}

// Starts presenting the review's height; answers the clean-up that makes the run stale.
function present(
  payload: ReviewState["payload"],
  streaming: boolean,
  controller: ReviewController,
  stage: { current: HTMLElement | null },
): (() => void) | undefined {
  if (!payload) return undefined;
  let stale = false;
  const started = { payload, streaming };
  void presentReviewHeight(streaming, () => stale || presentationOutdated(started, controller.state), {
    fontsLoading: () => {
      const fonts = document.fonts as FontFaceSet | undefined;
      return fonts && fonts.status !== "loaded" ? fonts.ready : null;
    },
    wait: (ms) => new Promise((resolve) => setTimeout(resolve, ms)),
    measure: () => stage.current?.getBoundingClientRect().height ?? null,
    present: (contentHeight) => invoke("present_review_window", { contentHeight }),
  });
  return () => {
    stale = true;
  };
}

function ResultText({ text, diff, streaming }: { text: string; diff: WordDiff | null; streaming: boolean }) {
  return (
    <>
      {diff
        ? diff.tokens.map((token, index) =>
            token.changed ? (
              <mark class="chg" key={index} style={{ animationDelay: `${Math.min(index * ChangeStaggerMs, ChangeStaggerCapMs)}ms` }}>
                {token.text}
              </mark>
            ) : (
              token.text
            ),
          )
        : text}
      {streaming && <span class="caret" aria-hidden="true" />}
    </>
  );
}

export function ReviewPage({ ports = shellPorts }: { ports?: ReviewPorts }) {
  const [state, setState] = useState<ReviewState | null>(null);
  const [controller] = useState(() => new ReviewController(ports, setState));
  const view = state ?? controller.state;
  const { payload, text, streaming, editing, activeStyle, optionError } = view;
  const stage = useRef<HTMLDivElement>(null);
  const result = useRef<HTMLDivElement>(null);
  const editor = useRef<HTMLTextAreaElement>(null);

  useLayoutEffect(() => followTheme(), []);
  useReviewEvents(controller);
  useReviewKeys(controller, payload !== null);
  usePresentation(view, controller, stage);

  const highlighted = wantsHighlight(view);
  const source = payload ? payloadSource(payload) : "";
  const diff = useMemo(() => (highlighted ? diffWords(source, text) : null), [highlighted, source, text]);

  // While streaming, the newest words stay in sight.
  useEffect(() => {
    if (streaming && result.current) result.current.scrollTop = result.current.scrollHeight;
  }, [text, streaming]);

  // The editor takes the focus with the caret after the last character.
  useEffect(() => {
    const area = editor.current;
    if (!editing || !area) return;
    area.focus();
    area.setSelectionRange(area.value.length, area.value.length);
  }, [editing]);

  return (
    <div
      class="stage"
      ref={stage}
      data-visible={payload ? "true" : "false"}
      data-streaming={streaming ? "true" : "false"}
      data-editing={editing ? "true" : "false"}
    >
      {payload && (
        <div class="frame">
          <div class="face">
            <div class="head">
              <span class="mode">
                {modeLabel(view)}
                {streaming && <span class="pulse" role="status" aria-label="receiving" />}
              </span>
              <span class="meta">
                {diff && <span class="edits">{editsLabel(diff.changes)}</span>}
                <span class="time">{formatSeconds(view.elapsedMs)}</span>
              </span>
            </div>
            <div class="body">
              {/* Both blocks scroll when their text is long, and the keys reach only what has the
                  focus: each is a stop in the tab order, where the arrow, page and End keys scroll
                  it (the popup's own keys leave them alone). Each text takes the direction of its
                  first strong letter: Arabic or Hebrew set left to right put its closing
                  punctuation at the wrong end. */}
              <div class="source" dir="auto" tabIndex={0}>
                {source}
              </div>
              <div class="rule" />
              {editing ? (
                <textarea
                  ref={editor}
                  class="result editor"
                  dir="auto"
                  spellcheck={false}
                  value={text}
                  onInput={(event) => controller.edit(event.currentTarget.value)}
                />
              ) : (
                <div class="result" dir="auto" ref={result} tabIndex={0}>
                  <ResultText text={text} diff={diff} streaming={streaming} />
                </div>
              )}
            </div>
            <div class="options" role="group" aria-label="Rewrite options">
              {RewriteOptions.map((option) => (
                <button
                  key={option.style}
                  type="button"
                  class="opt"
                  title={option.tooltip}
                  data-active={activeStyle === option.style ? "true" : "false"}
                  disabled={streaming}
                  onClick={() => controller.restyle(option.style)}
                >
                  {option.label} <KeyChip>{option.key}</KeyChip>
                </button>
              ))}
            </div>
            {optionError !== null && (
              <div class="opt-error" role="alert">
                {optionError}
              </div>
            )}
            <div class="foot">
              <button type="button" class="btn btn-primary" disabled={streaming} onClick={() => void controller.finish("insert")}>
                Insert <KeyChip>Enter</KeyChip>
              </button>
              <button type="button" class="btn" disabled={streaming} onClick={() => void controller.finish("copy")}>
                Copy <KeyChip>C</KeyChip>
              </button>
              <button type="button" class="btn" disabled={streaming} onClick={() => controller.setEditing(!editing)}>
                {editing ? "Done" : "Edit"} <KeyChip>E</KeyChip>
              </button>
              <span class="spacer" />
              <button type="button" class="btn btn-ghost" aria-label="Dismiss" onClick={() => void controller.finish("dismiss")}>
                <KeyChip>Esc</KeyChip>
              </button>
            </div>
          </div>
        </div>
      )}
    </div>
  );
}
