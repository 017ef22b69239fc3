import { afterEach, describe, expect, it, vi } from "vitest";
import { presentationOutdated, presentReviewHeight, type PresentPorts } from "./present";
import { ReviewController, type ReviewPorts } from "./review_controller";

const review = { source: "halo dunia", result: "hello world", mode: "refine", targetHwnd: 4242, elapsedMs: 812, streaming: false };

// Ports that record, in order, what the popup asks of the shell.
function fakePorts(options: { closeFails?: boolean; highlight?: unknown } = {}) {
  const log: unknown[][] = [];
  const frames: (() => void)[] = [];
  const ports: ReviewPorts = {
    highlightSetting: () => options.highlight ?? true,
    closeWindow: async (restoreHwnd) => {
      log.push(["close_review_window", restoreHwnd]);
      if (options.closeFails) throw "window not found";
    },
    emit: async (event, payload) => {
      log.push([event, payload]);
    },
    nextFrame: (run) => {
      frames.push(run);
      return () => frames.splice(frames.indexOf(run), 1);
    },
  };
  // Runs the frames asked for so far, as the page's timer would.
  const runFrames = () => frames.splice(0).forEach((run) => run());
  return { ports, log, frames, runFrames };
}

const settle = () => new Promise((resolve) => setTimeout(resolve, 0));

describe("closing with an action", () => {
  afterEach(() => vi.restoreAllMocks());

  it.each([
    ["insert", "hello world"],
    ["copy", "hello world"],
    ["dismiss", ""],
  ] as const)("%s closes the window, hands the focus back, then sends the action", async (action, text) => {
    const { ports, log } = fakePorts();
    const popup = new ReviewController(ports);
    popup.show(review);
    await popup.finish(action);
    expect(log).toEqual([
      ["close_review_window", 4242],
      ["review-action", { action, text, targetHwnd: 4242, source: "halo dunia", mode: "refine" }],
    ]);
    expect(popup.state.payload).toBeNull();
  });

  it("reads a missing target, source and mode as 0, empty and translate", async () => {
    const { ports, log } = fakePorts();
    const popup = new ReviewController(ports);
    popup.show({ result: "" });
    await popup.finish("insert");
    expect(log).toEqual([
      ["close_review_window", 0],
      ["review-action", { action: "insert", text: "", targetHwnd: 0, source: "", mode: "translate" }],
    ]);
  });

  it("inserts the edited text, and Enter in the editor does the same", async () => {
    const { ports, log } = fakePorts();
    const popup = new ReviewController(ports);
    popup.show(review);
    expect(popup.key({ key: "E", shiftKey: false })).toBe(true);
    popup.edit("hello, world!");
    expect(popup.key({ key: "c", shiftKey: false })).toBe(false); // types into the editor
    expect(popup.key({ key: "Enter", shiftKey: false })).toBe(true);
    await settle();
    expect(log.at(-1)).toEqual(["review-action", expect.objectContaining({ action: "insert", text: "hello, world!" })]);
  });

  it("dismisses a streaming review with an empty text", async () => {
    const { ports, log } = fakePorts();
    const popup = new ReviewController(ports);
    popup.show({ ...review, streaming: true, result: "" });
    popup.stream("hello wo");
    expect(popup.key({ key: "Enter", shiftKey: false })).toBe(false);
    expect(popup.key({ key: "Escape", shiftKey: false })).toBe(true);
    await settle();
    expect(log.at(-1)).toEqual(["review-action", expect.objectContaining({ action: "dismiss", text: "" })]);
  });

  it("sends nothing when the window cannot be closed, and shows nothing", async () => {
    vi.spyOn(console, "warn").mockImplementation(() => undefined);
    const { ports, log } = fakePorts({ closeFails: true });
    const popup = new ReviewController(ports);
    popup.show(review);
    await popup.finish("insert");
    expect(log).toEqual([["close_review_window", 4242]]);
    expect(popup.state.payload).toBeNull();
  });

  it("does nothing without a review, and only once for two quick presses", async () => {
    const { ports, log } = fakePorts();
    const popup = new ReviewController(ports);
    await popup.finish("insert");
    expect(log).toEqual([]);
    popup.show(review);
    popup.key({ key: "Enter", shiftKey: false });
    popup.key({ key: "Enter", shiftKey: false });
    await settle();
    expect(log.filter(([event]) => event === "review-action")).toHaveLength(1);
  });
});

describe("a streaming result", () => {
  const texts = (views: { text: string }[]) => views.map((view) => view.text);

  it("is drawn at once, then once a frame with the newest text, while the state has every text at once", () => {
    const { ports, frames, runFrames } = fakePorts();
    const views: { text: string }[] = [];
    const popup = new ReviewController(ports, (state) => views.push(state));
    popup.show({ ...review, streaming: true, result: "" });
    for (const soFar of ["H", "He", "Hel"]) popup.stream(soFar);
    expect(popup.state.text).toBe("Hel");
    expect(texts(views)).toEqual(["", "H"]);
    runFrames();
    expect(texts(views)).toEqual(["", "H", "Hel"]);
    popup.stream("Hell");
    runFrames();
    runFrames(); // a frame with nothing new ends the wait
    expect(frames).toEqual([]);
    popup.stream("Hello");
    expect(texts(views)).toEqual(["", "H", "Hel", "Hell", "Hello"]);
  });

  it("is drawn at once when the stream ends, and no late frame draws an older text over it", () => {
    const { ports, frames, runFrames } = fakePorts();
    const views: { text: string; streaming: boolean }[] = [];
    const popup = new ReviewController(ports, (state) => views.push(state));
    popup.show({ ...review, streaming: true, result: "" });
    popup.stream("hello");
    popup.stream("hello wo"); // waits for a frame
    popup.streamEnd({ text: "hello world", elapsedMs: 900 });
    expect(frames).toEqual([]);
    runFrames();
    expect(views.map((view) => [view.text, view.streaming])).toEqual([
      ["", true],
      ["hello", true],
      ["hello world", false],
    ]);
  });
});

describe("rewrites", () => {
  it("send the review's own source and mode, never the edited text, and refuse while streaming", async () => {
    const { ports, log } = fakePorts();
    const popup = new ReviewController(ports);
    popup.show(review);
    popup.setEditing(true);
    popup.edit("edited");
    popup.restyle("casual");
    popup.restyle("formal"); // streaming now: refused
    expect(popup.key({ key: "3", shiftKey: false })).toBe(false);
    await settle();
    expect(log).toEqual([["review-restyle", { style: "casual", source: "halo dunia", mode: "refine" }]]);
    popup.restyleFailed("The request failed.");
    expect(popup.state).toMatchObject({ text: "edited", streaming: false, optionError: "The request failed." });
  });

  it("read the highlight setting when each review arrives, not before", () => {
    let setting: unknown = true;
    const { ports } = fakePorts();
    const popup = new ReviewController({ ...ports, highlightSetting: () => setting });
    popup.show(review);
    setting = false;
    expect(popup.state.highlight).toBe(true);
    popup.show(review);
    expect(popup.state.highlight).toBe(false);
  });

  it("keep the highlight on when the settings cannot be read", () => {
    const { ports } = fakePorts();
    const popup = new ReviewController({ ...ports, highlightSetting: () => { throw new Error("storage"); } });
    popup.show(review);
    expect(popup.state.highlight).toBe(true);
  });
});

describe("presenting the window", () => {
  afterEach(() => vi.useRealTimers());

  function ports(measure: number | null, fonts: Promise<unknown> | null = null) {
    const presented: number[] = [];
    const value: PresentPorts = {
      fontsLoading: () => fonts,
      wait: (ms) => new Promise((resolve) => setTimeout(resolve, ms)),
      measure: () => measure,
      present: async (height) => {
        presented.push(height);
      },
    };
    return { value, presented };
  }

  it.each([
    ["a measured height, rounded up", false, 241.2, 242],
    ["292 while streaming, whatever the content", true, 180, 292],
    ["0 when it cannot be measured", false, null, 0],
  ])("asks for %s", async (_name, streaming, measured, expected) => {
    const { value, presented } = ports(measured);
    await presentReviewHeight(streaming, () => false, value);
    expect(presented).toEqual([expected]);
  });

  it("waits at most 120 ms for the fonts, and drops a run that became stale meanwhile", async () => {
    vi.useFakeTimers();
    const never = new Promise(() => undefined);
    const slow = ports(200, never);
    const run = presentReviewHeight(false, () => false, slow.value);
    await vi.advanceTimersByTimeAsync(119);
    expect(slow.presented).toEqual([]);
    await vi.advanceTimersByTimeAsync(1);
    await run;
    expect(slow.presented).toEqual([200]);

    let stale = false;
    const dropped = ports(200, never);
    const second = presentReviewHeight(false, () => stale, dropped.value);
    stale = true;
    await vi.advanceTimersByTimeAsync(200);
    await second;
    expect(dropped.presented).toEqual([]);
  });

  // The page starts a run one frame after the state it presents; a key in that frame must win.
  it.each([
    ["the stream ended and Enter inserted", (popup: ReviewController) => popup.key({ key: "Enter", shiftKey: false }), 0],
    ["the stream ended and Escape dismissed", (popup: ReviewController) => popup.key({ key: "Escape", shiftKey: false }), 0],
    ["the stream ended, nothing else", () => undefined, 1],
  ])("a run started after %s presents only a review still shown", async (_name, act, presentations) => {
    const { ports: shell, log } = fakePorts();
    const popup = new ReviewController(shell);
    popup.show({ ...review, streaming: true });
    popup.streamEnd({ text: "hello world", elapsedMs: 900 });
    const started = { payload: popup.state.payload, streaming: popup.state.streaming };
    act(popup);
    await settle();
    const { value, presented } = ports(200);
    await presentReviewHeight(started.streaming, () => presentationOutdated(started, popup.state), value);
    expect(presented).toHaveLength(presentations);
    if (presentations === 0) expect(log[0]).toEqual(["close_review_window", 4242]);
  });

  const shown = { payload: review, streaming: false };
  it.each([
    ["unchanged", shown, false],
    ["the review finished", { payload: null, streaming: false }, true],
    ["a newer payload arrived", { payload: { ...review }, streaming: false }, true],
    ["a rewrite started streaming", { payload: review, streaming: true }, true],
  ])("a run is outdated when %s", (_name, now, outdated) => {
    expect(presentationOutdated(shown, now)).toBe(outdated);
  });

  it("ignores a failed presentation", async () => {
    const { value } = ports(100);
    await expect(presentReviewHeight(false, () => false, { ...value, present: () => Promise.reject("no window") })).resolves.toBeUndefined();
  });
});
