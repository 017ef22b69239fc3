// The three text runs against a back end and a provider behind the fake bridge.
import { afterEach, describe, expect, it, vi } from "vitest";
import { saveSettings, type AppSettings } from "../../shared/settings";
import { NoTextSelected, OwnWindowTarget, ProtectSourceText, runPipeline } from "./pipeline_runner";
import { handleReviewAction, handleReviewRestyle } from "./review_events";
import { settle } from "../../shared/testing/fakes";
import { emitted, makeWorld, OwnWindow, plain, sse, Target, type Reply, type World } from "./testing/fixture";
import { handleUndoHotkey } from "./undo_flow";

afterEach(() => {
  vi.useRealTimers();
  vi.unstubAllGlobals();
});

function expectIdle(world: World) {
  expect(world.deps.state.isProcessingRef.current).toBe(false);
  expect(world.deps.state.streamAbortRef.current).toBeNull();
}

describe("a replace run", () => {
  it("pastes the translation over the selection and logs every step", async () => {
    const world = await makeWorld({ document: "Selamat pagi" });
    await runPipeline(world.deps, "replace", "translate");

    expect(world.backEnd.document).toBe("Good morning");
    expect(world.lines()).toEqual([
      "Starting TRANSLATE & REPLACE pipeline...",
      `Step 1: Captured target window = ${Target}`,
      "Step 2 & 3: Copying & capturing highlighted text...",
      'Read captured text = "Selamat pagi"',
      "Resolved Config: provider=custom, model=llama3, baseUrl=http://provider.test/v1, presetId=none",
      "Step 4: Requesting AI translation from 'CUSTOM' (llama3)...",
      'Step 4: AI Translation Result = "Good morning"',
      `Step 5, 6 & 7: Terminal detect window ${Target} -> 'ctrl_v:mousepad'. Pasting result...`,
      "Replaced (TRANSLATE): 'Selamat pagi' -> 'Good morning'",
    ]);
    expect(world.log.map((e) => e.type)).toEqual([
      "hotkey", "info", "info", "success", "info", "info", "success", "info", "success",
    ]);
    expect(world.backEnd.pastes[0]).toEqual({
      targetHwnd: Target,
      text: "Good morning",
      pasteCombo: "auto",
      undoOriginal: "Selamat pagi",
      undoMode: "translate",
      eraseInTerminal: true,
      selectAllFirst: false,
    });
    expect(world.backEnd.overlay).toEqual({
      shown: ["translate"],
      phases: ["translate", "pasting"],
      hidden: [{ status: "ok", label: undefined }],
    });
    // A replace never streams: one plain request.
    expect(world.provider.requests.map((r) => r.stream)).toEqual([false]);
    expectIdle(world);
  });

  it("sends each call in the order the back end must take it, and logs while the window copies and pastes", async () => {
    const world = await makeWorld({ document: "Selamat pagi" });
    // Where each flush of the held lines fell: the name of the last call sent before it.
    const flushedAfter: string[] = [];
    world.deps.flushLog = () => void flushedAfter.push(world.calls.at(-1)?.cmd ?? "");
    await runPipeline(world.deps, "replace", "translate");

    const sent = world.calls.map((c) => (c.cmd === "update_overlay_phase" ? `phase ${String(c.args?.["phase"])}` : c.cmd));
    const order = [
      "show_overlay_window",
      "capture_foreground_hwnd",
      "is_own_window",
      "capture_selected_text_from_app",
      "detect_terminal_target",
      "phase translate",
      "http.fetch",
      "phase pasting",
      "write_and_paste_to_app",
      "hide_overlay_window",
    ];
    expect(sent.filter((name) => order.includes(name))).toEqual(order);
    // The log's render falls where the back end waits on the window, and once more at the end.
    expect(flushedAfter).toEqual(["detect_terminal_target", "write_and_paste_to_app", "write_and_paste_to_app"]);
    expect(world.backEnd.document).toBe("Good morning");
  });

  it("waits for no answer that changes nothing: the terminal check comes during the copy, the pasting phase with the paste", async () => {
    const world = await makeWorld({ document: "Selamat pagi" });
    const sent = () => world.calls.map((c) => c.cmd);
    const hold = (name: string, when: (args: Record<string, unknown>) => boolean) => {
      const handler = world.handlers[name]!;
      let release = () => {};
      const released = new Promise<void>((resolve) => (release = resolve));
      world.handlers[name] = async (args) => {
        if (when(args)) await released;
        return handler(args);
      };
      return release;
    };
    const copied = hold("capture_selected_text_from_app", () => true);
    const pastingShown = hold("update_overlay_phase", (args) => args["phase"] === "pasting");

    const run = runPipeline(world.deps, "replace", "translate");
    await settle();
    expect(sent()).toContain("detect_terminal_target"); // asked while the window still copies
    copied();
    await vi.waitFor(() => expect(sent()).toContain("write_and_paste_to_app")); // the phase still unanswered
    expect(world.backEnd.document).toBe("Good morning");
    expect(world.lines().at(-1)).toBe(`Step 5, 6 & 7: Terminal detect window ${Target} -> 'ctrl_v:mousepad'. Pasting result...`);
    pastingShown();
    await run;
    expect(world.lines().at(-1)).toBe("Replaced (TRANSLATE): 'Selamat pagi' -> 'Good morning'");
    expect(world.backEnd.overlay.phases).toEqual(["translate", "pasting"]);
    expectIdle(world);
  });

  it("names only the last line after the refine mode and asks with the refine prompt", async () => {
    const world = await makeWorld({ document: "teh quick fox" }, () => ({ pieces: plain("The quick fox") }));
    await runPipeline(world.deps, "replace", "refine");
    expect(world.lines()[0]).toBe("Starting TRANSLATE & REPLACE pipeline...");
    expect(world.lines().at(-1)).toBe("Replaced (REFINE): 'teh quick fox' -> 'The quick fox'");
    expect(world.backEnd.overlay.shown).toEqual(["refine"]);
    expect(world.backEnd.pastes[0]).toMatchObject({ undoMode: "refine" });
    expect(world.backEnd.document).toBe("The quick fox");
  });

  it("puts the white space cut from the selection's ends back around the result and the undo record", async () => {
    // A line selected with Shift+Down ends in its line break: without it the next line would join.
    const world = await makeWorld({ document: "Selamat pagi", leading: "  ", trailing: "\n" });
    await runPipeline(world.deps, "replace");
    expect(world.backEnd.pastes[0]).toMatchObject({ text: "  Good morning\n", undoOriginal: "  Selamat pagi\n" });
    expect(world.lines().at(-1)).toBe("Replaced (TRANSLATE): 'Selamat pagi' -> 'Good morning'");

    // A review insert into the same window does the same; into another window it cannot know.
    for (const [targetHwnd, text, undoOriginal] of [
      [Target, "  Hi\n", "  Selamat pagi\n"],
      [Target + 1, "Hi", "Selamat pagi"],
    ] as const) {
      await handleReviewAction(world.deps, { action: "insert", text: "Hi", targetHwnd, source: "Selamat pagi", mode: "translate" });
      expect(world.backEnd.pastes.at(-1)).toMatchObject({ text, undoOriginal });
    }
  });

  it("selects the whole field before pasting when the capture had to, and remembers the target", async () => {
    const world = await makeWorld({ selectedAll: true }, undefined, { selectAllWhenEmpty: true });
    await runPipeline(world.deps, "replace");
    expect(world.backEnd.pastes[0]).toMatchObject({ selectAllFirst: true });
    expect(world.deps.state.selectAllTargetRef.current).toBe(Target);
  });
});

describe("a run that cannot finish leaves the document untouched", () => {
  const cases: {
    name: string;
    options?: Parameters<typeof makeWorld>[0];
    settings?: Parameters<typeof makeWorld>[2];
    answer?: () => Reply;
    lastLines: string[];
    status: string;
    asked: number;
  }[] = [
    {
      name: "the target is Kestro's own window",
      options: { foreground: OwnWindow },
      lastLines: [OwnWindowTarget],
      status: "error",
      asked: 0,
    },
    {
      name: "nothing is selected (the clipboard fall-back is refused inside the shell)",
      options: { selection: "   " },
      lastLines: ["Step 2 & 3: Copying & capturing highlighted text...", NoTextSelected],
      status: "error",
      asked: 0,
    },
    {
      name: "the field is longer than the capture takes",
      options: { captureError: "The field holds 5000 characters, longer than 4000; select the part to translate" },
      lastLines: ["The field holds 5000 characters, longer than 4000; select the part to translate"],
      status: "error",
      asked: 0,
    },
    {
      name: "no window the back end can reach has the keyboard focus (a Wayland window in front)",
      options: { captureError: "No window that Kestro can reach has the keyboard focus — in a Wayland session …" },
      lastLines: ["No window that Kestro can reach has the keyboard focus — in a Wayland session …"],
      status: "error",
      asked: 0,
    },
    {
      name: "any other capture failure",
      options: { captureError: "Clipboard busy" },
      lastLines: [NoTextSelected],
      status: "error",
      asked: 0,
    },
    {
      name: "a service without a key",
      settings: { activeProvider: "groq" },
      lastLines: ["No API Key set for 'GROQ'. Set API key in Settings!"],
      status: "error",
      asked: 0,
    },
    {
      name: "a stored provider of null",
      settings: { activeProvider: null as unknown as "groq" },
      lastLines: ["No provider chosen: the stored provider null is not one Kestro knows. Choose a provider on the Providers page."],
      status: "error",
      asked: 0,
    },
    {
      name: "a stored model id that is not text",
      settings: { models: { custom: 7 } as unknown as AppSettings["models"] },
      lastLines: ["The model stored for 'CUSTOM' is not a model id (7). Choose a model on the Providers page."],
      status: "error",
      asked: 0,
    },
    {
      name: "the provider refuses the key (401)",
      answer: () => ({ status: 401, pieces: ['{"error":"invalid key"}'] }),
      lastLines: ['LLM Translation Error: Provider HTTP 401: {"error":"invalid key"}', ProtectSourceText],
      status: "error",
      asked: 1,
    },
    {
      name: "the provider limits the rate (429)",
      answer: () => ({ status: 429, pieces: ["slow down"] }),
      lastLines: ["LLM Translation Error: Provider HTTP 429: slow down", ProtectSourceText],
      status: "error",
      asked: 1,
    },
    {
      name: "the provider fails (500)",
      answer: () => ({ status: 500, pieces: ["boom"] }),
      lastLines: ["LLM Translation Error: Provider HTTP 500: boom", ProtectSourceText],
      status: "error",
      asked: 1,
    },
    {
      name: "the provider answers an empty completion",
      answer: () => ({ pieces: plain("  ") }),
      lastLines: ["LLM Translation Error: LLM provider returned empty completion response.", ProtectSourceText],
      status: "error",
      asked: 1,
    },
    {
      name: "the provider's answer breaks off",
      answer: () => ({ pieces: ['{"choices":[{"mess'], breakWith: "connection reset" }),
      lastLines: ["LLM Translation Error: LLM Request failed: connection reset", ProtectSourceText],
      status: "error",
      asked: 1,
    },
    {
      name: "the paste command fails (the target closed)",
      options: { pasteError: "The target window 4242 no longer exists; the text is on the clipboard." },
      lastLines: ["Paste failed: The target window 4242 no longer exists; the text is on the clipboard."],
      status: "error",
      asked: 1,
    },
  ];

  it.each(cases)("$name", async ({ options, settings, answer, lastLines, status, asked }) => {
    const world = await makeWorld({ document: "Selamat pagi", ...options }, answer, settings);
    await runPipeline(world.deps, "replace");

    expect(world.lines().slice(-lastLines.length)).toEqual(lastLines);
    expect(world.log.at(-1)?.type).toBe("error");
    expect(world.lines().some((line) => line.startsWith("Replaced ("))).toBe(false);
    expect(world.backEnd.document).toBe("Selamat pagi");
    expect(world.backEnd.finalStatus).toBe(status);
    expect(world.backEnd.overlay.hidden).toHaveLength(1);
    expect(world.provider.requests).toHaveLength(asked);
    expectIdle(world);

    // The next hotkey works.
    world.backEnd.options = { document: "Selamat pagi" };
    world.provider.answer = () => ({ pieces: plain("Good morning") });
    world.settings.activeProvider = "custom";
    saveSettings({ activeProvider: "custom", models: { custom: "" } });
    await runPipeline(world.deps, "replace");
    expect(world.backEnd.finalStatus).toBe("ok");
    expect(world.backEnd.document).toBe("Good morning");
  });

  it("gives up on a provider that never answers, after the plain request's limit", async () => {
    vi.useFakeTimers();
    const world = await makeWorld({}, () => ({ hang: "head" }));
    const run = runPipeline(world.deps, "replace");
    await vi.advanceTimersByTimeAsync(120_000);
    await run;
    expect(world.lines().slice(-2)).toEqual([
      "LLM Translation Error: LLM Request failed: the provider did not answer within 120 seconds.",
      ProtectSourceText,
    ]);
    expect(world.backEnd.document).toBe("Selamat pagi");
    expect(world.backEnd.finalStatus).toBe("error");
    expect(world.provider.requests[0]?.cancelled).toBe(true);
    expectIdle(world);
  });

  it("logs an exception and still ends the pill and the busy flag", async () => {
    const world = await makeWorld();
    world.deps.ports = { ...world.ports, resolveProviderConfig: () => Promise.reject(new Error("storage gone")) };
    await runPipeline(world.deps, "replace");
    expect(world.lines().at(-1)).toBe("Pipeline Exception: storage gone");
    expect(world.backEnd.finalStatus).toBe("error");
    expectIdle(world);
  });
});

describe("the busy flag", () => {
  it("lets two presses that arrive together start one run, silently", async () => {
    const world = await makeWorld();
    await Promise.all([runPipeline(world.deps, "replace"), runPipeline(world.deps, "replace")]);
    expect(world.backEnd.captures).toBe(1);
    expect(world.backEnd.overlay.shown).toHaveLength(1);
    expect(world.lines().filter((line) => line.startsWith("Starting"))).toHaveLength(1);
  });

  it("refuses the undo while a run is busy, with one line and nothing else", async () => {
    vi.useFakeTimers();
    const world = await makeWorld({}, () => ({ hang: "head" }));
    const run = runPipeline(world.deps, "replace");
    await vi.waitFor(() => expect(world.provider.requests).toHaveLength(1));
    await handleUndoHotkey(world.deps);
    expect(world.lines().at(-1)).toBe("Undo ignored — a replace is still running");
    expect(world.calls.some((c) => c.cmd === "undo_last_replace")).toBe(false);
    expect(world.backEnd.overlay.shown).toEqual(["translate"]);
    await vi.advanceTimersByTimeAsync(120_000);
    await run;
    expectIdle(world);
  });
});

describe("a popup run", () => {
  it("streams into the review window, hiding the pill with abort at the first chunk", async () => {
    const world = await makeWorld({ document: "Selamat pagi" }, () => ({ pieces: sse("Good", " morning") }));
    await runPipeline(world.deps, "popup");

    expect(world.backEnd.reviews).toEqual([
      { source: "Selamat pagi", result: "", mode: "translate", targetHwnd: Target, elapsedMs: 0, streaming: true },
    ]);
    expect(emitted(world, "review-stream")).toEqual(["Good", "Good morning"]);
    expect(emitted(world, "review-stream-end")).toEqual([{ text: "Good morning", elapsedMs: expect.any(Number) }]);
    expect(world.backEnd.overlay.hidden.map((h) => h.status)).toEqual(["abort", "ok"]);
    expect(world.lines().at(-1)).toBe("Popup Review ready — Enter to insert, E to edit, Esc to dismiss.");
    expect(world.backEnd.document).toBe("Selamat pagi");
    expectIdle(world);
  });

  it("opens the review with the whole result when streaming is off", async () => {
    const world = await makeWorld({}, () => ({ pieces: plain("Good morning") }), { streamingEnabled: false });
    await runPipeline(world.deps, "popup");
    expect(world.backEnd.reviews).toEqual([
      expect.objectContaining({ result: "Good morning", streaming: false, targetHwnd: Target }),
    ]);
    expect(emitted(world, "review-stream")).toEqual([]);
    expect(world.lines().at(-1)).toBe("Popup Review open — Enter to insert, E to edit, Esc to dismiss.");
    expect(world.backEnd.finalStatus).toBe("ok");
  });

  it("keeps the pill up when the stream brings no first token in 3 s and the plain request answers", async () => {
    vi.useFakeTimers();
    const world = await makeWorld({}, (request) => (request.stream ? { hang: "head" } : { pieces: plain("Good morning") }));
    const run = runPipeline(world.deps, "popup");
    await vi.advanceTimersByTimeAsync(3000);
    await run;
    expect(world.provider.requests.map((r) => [r.stream, r.cancelled])).toEqual([
      [true, true],
      [false, false],
    ]);
    expect(emitted(world, "review-stream")).toEqual([]);
    expect(emitted(world, "review-stream-end")).toEqual([{ text: "Good morning", elapsedMs: expect.any(Number) }]);
    expect(world.backEnd.overlay.hidden.map((h) => h.status)).toEqual(["ok"]);
  });

  it.each<[string, Reply]>([
    ["the stream breaks and the plain request fails", { status: 500, pieces: ["down"] }],
    ["the stream brings nothing and the plain answer is empty", { pieces: plain("") }],
  ])("closes the review and keeps the document when %s", async (_name, plainReply) => {
    const world = await makeWorld({}, (request) =>
      request.stream ? { pieces: [], breakWith: "connection reset" } : plainReply,
    );
    await runPipeline(world.deps, "popup");
    expect(world.backEnd.reviewClosed).toBe(1);
    expect(world.lines().at(-1)).toBe(ProtectSourceText);
    expect(world.lines().at(-2)).toMatch(/^LLM Translation Error: /);
    expect(world.backEnd.finalStatus).toBe("error");
    expect(world.backEnd.pastes).toEqual([]);
    expectIdle(world);
  });

  it("ends with abort and cancels the provider request when the review is dismissed mid-stream", async () => {
    const world = await makeWorld({}, () => ({ pieces: sse("Good").slice(0, 1), hang: "body" }));
    const run = runPipeline(world.deps, "popup");
    await vi.waitFor(() => expect(emitted(world, "review-stream")).toEqual(["Good"]));
    await handleReviewAction(world.deps, { action: "dismiss", text: "", targetHwnd: Target, source: "", mode: "translate" });
    await run;
    expect(world.lines().slice(-2)).toEqual([
      "Dismissed Popup Review — nothing was inserted",
      "Cancelled before the result arrived",
    ]);
    expect(world.backEnd.finalStatus).toBe("abort");
    expect(world.provider.requests[0]?.cancelled).toBe(true);
    expectIdle(world);
  });

  it("sends no stream text that still waited when the review was dismissed", async () => {
    // The first text is on its way to the review page (a busy web process), the second waits
    // behind it; then the user dismisses the review. Sent after the abort, the waiting text
    // reached the next review as an old rewrite.
    const world = await makeWorld({}, () => ({ pieces: sse("Good", " morning").slice(0, 2), hang: "body" }));
    let release = () => {};
    let held = 0;
    vi.mocked(world.bridge.emit).mockImplementation(async (event: string) => {
      if (event === "review-stream" && held++ === 0) await new Promise<void>((resolve) => (release = resolve));
    });
    const run = runPipeline(world.deps, "popup");
    await vi.waitFor(() => expect(emitted(world, "review-stream")).toEqual(["Good"]));
    await settle();
    await handleReviewAction(world.deps, { action: "dismiss", text: "", targetHwnd: Target, source: "", mode: "translate" });
    release();
    await run;
    expect(emitted(world, "review-stream")).toEqual(["Good"]);
    expect(world.backEnd.finalStatus).toBe("abort");

    // A restyle's stream the same way.
    held = 0;
    vi.mocked(world.bridge.emit).mockClear();
    world.provider.answer = () => ({ pieces: sse("Formal", " text").slice(0, 2), hang: "body" });
    const restyle = handleReviewRestyle(world.deps, { style: "formal", source: "Selamat pagi", mode: "translate" });
    await vi.waitFor(() => expect(emitted(world, "review-stream")).toEqual(["Formal"]));
    await settle();
    await handleReviewAction(world.deps, { action: "dismiss", text: "", targetHwnd: Target, source: "", mode: "translate" });
    release();
    await restyle;
    expect(emitted(world, "review-stream")).toEqual(["Formal"]);
  });

  it("logs the exception when the end of the stream cannot be sent", async () => {
    const world = await makeWorld({}, () => ({ pieces: sse("Good") }));
    vi.mocked(world.bridge.emit).mockImplementation(async (event: string) => {
      if (event === "review-stream-end") throw new Error("no such window");
    });
    await runPipeline(world.deps, "popup");
    expect(world.lines().at(-1)).toBe("Pipeline Exception: no such window");
    expect(world.backEnd.finalStatus).toBe("error");
  });

  it("stops a restyle still streaming into the review before it takes the stream", async () => {
    const world = await makeWorld({}, (request) =>
      request.payload["temperature"] === 0.9 ? { pieces: sse("Old").slice(0, 1), hang: "body" } : { pieces: sse("New") },
    );
    const restyle = handleReviewRestyle(world.deps, { style: "retry", source: "Selamat pagi", mode: "translate" });
    await vi.waitFor(() => expect(emitted(world, "review-stream")).toEqual(["Old"]));
    await runPipeline(world.deps, "popup");
    await restyle;
    expect(world.provider.requests[0]?.cancelled).toBe(true);
    expect(emitted(world, "review-stream")).toEqual(["Old", "New"]);
    expect(emitted(world, "review-stream-end")).toEqual([{ text: "New", elapsedMs: expect.any(Number) }]);
    expect(emitted(world, "review-restyle-failed")).toEqual([]);
    expect(world.lines().filter((line) => line.startsWith("Popup Review option failed"))).toEqual([]);
  });
});
