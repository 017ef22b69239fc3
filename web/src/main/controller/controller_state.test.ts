// The activity log, the settings operations and what the busy flag drives.
import { afterEach, describe, expect, it, vi } from "vitest";
import { beginSettingsSession } from "../../shared/settings_session";
import { loadSettings, prepareSettings, readRawSettings, saveSettings, type AppSettings } from "../../shared/settings";
import { installStorage } from "../../shared/testing/fakes";
import { logBatcher, makeLogEntry, timeOfDayText, withEntries, withEntry } from "./activity_log";
import { startBusyTimer, trayStateFor, type Clock } from "./busy_state";
import type { LogEntry } from "./context";
import { settingsOperations } from "./settings_ops";

afterEach(() => vi.unstubAllGlobals());

describe("the activity log", () => {
  it("keeps the 50 newest entries, newest first", () => {
    let log: LogEntry[] = [];
    for (let i = 1; i <= 51; i++) log = withEntry(log, makeLogEntry(`line ${i}`));
    expect(log).toHaveLength(50);
    expect(log[0]?.message).toBe("line 51");
    expect(log.at(-1)?.message).toBe("line 2");
    expect(log[0]?.type).toBe("info");
    expect(log[0]?.id).toMatch(/^[0-9a-z]{1,7}$/);
  });

  it("adds a batch as if each entry had been added in turn", () => {
    const old = Array.from({ length: 48 }, (_, i) => makeLogEntry(`old ${i}`));
    for (const count of [1, 2, 5, 60]) {
      const batch = Array.from({ length: count }, (_, i) => makeLogEntry(`new ${i}`));
      expect(withEntries(old, batch), `${count} entries`).toEqual(batch.reduce(withEntry, old));
    }
  });

  it("stamps each entry with the time of day as the locale writes it", () => {
    for (const at of [new Date(2026, 0, 1, 0, 0, 0), new Date(2026, 5, 30, 9, 5, 7), new Date(2026, 11, 31, 23, 59, 59)]) {
      expect(timeOfDayText(at)).toBe(at.toLocaleTimeString());
      expect(makeLogEntry("line", "info", at).time).toBe(at.toLocaleTimeString());
    }
  });
});

describe("the lines of a run", () => {
  function setUp() {
    const written: string[][] = [];
    const timers: (() => void)[] = [];
    const busy = { current: false };
    const lines = logBatcher(
      (entries) => written.push(entries.map((entry) => entry.message)),
      () => busy.current,
      (flush) => timers.push(flush),
    );
    const add = (message: string) => lines.add(makeLogEntry(message));
    return { written, timers, busy, lines, add };
  }

  it("writes a line at once outside a run", () => {
    const { written, timers, add } = setUp();
    add("one");
    add("two");
    expect(written).toEqual([["one"], ["two"]]);
    expect(timers).toHaveLength(0);
  });

  it("holds a run's lines to a frame, then writes them together in order", () => {
    const { written, timers, busy, add } = setUp();
    busy.current = true;
    add("Step 1");
    add("Step 2");
    expect(written).toEqual([]);
    expect(timers).toHaveLength(1);
    timers[0]?.();
    expect(written).toEqual([["Step 1", "Step 2"]]);
    add("Step 3");
    expect(timers).toHaveLength(2);
  });

  it("writes what is held at the run's end, and before any later line", () => {
    const { written, timers, busy, lines, add } = setUp();
    busy.current = true;
    add("Step 1");
    add("Replaced");
    lines.flush();
    expect(written).toEqual([["Step 1", "Replaced"]]);
    add("late");
    busy.current = false;
    add("after");
    expect(written).toEqual([["Step 1", "Replaced"], ["late", "after"]]);
    timers.forEach((flush) => flush());
    expect(written).toHaveLength(2);
  });
});

describe("the settings operations", () => {
  async function setUp(stored: Parameters<typeof saveSettings>[0] = {}) {
    installStorage();
    beginSettingsSession();
    await prepareSettings();
    let shown: AppSettings = saveSettings(stored);
    const lines: string[] = [];
    const ops = settingsOperations({
      current: () => shown,
      save: saveSettings,
      load: loadSettings,
      show: (next) => void (shown = next),
      addLog: (message, type) => void lines.push(`${type}: ${message}`),
    });
    return { ops, lines, shown: () => shown };
  }

  it("resetting a prompt removes it from storage and logs the reset", async () => {
    const { ops, lines } = await setUp({ prompts: { useCustom: true, translate: "Mine", refine: "Keep" } });
    ops.updatePrompt("translate", null);
    const prompts = readRawSettings()["prompts"] as Record<string, unknown>;
    expect("translate" in prompts).toBe(false);
    expect(prompts["refine"]).toBe("Keep");
    expect(lines).toEqual(["info: Reset translate prompt to the Kestro default"]);
    ops.updateStylePrompt("formal", "Very formal");
    ops.updateStylePrompt("formal", null);
    expect(loadSettings().prompts.styles).toEqual({});
    expect(lines.at(-1)).toBe("info: Reset the formal option to the Kestro default");
  });

  it("a model or base URL for the custom slot also changes the active preset", async () => {
    const preset = { id: "p1", name: "Lab", baseUrl: "http://a/v1", apiKey: "", model: "m1" };
    const other = { ...preset, id: "p2", name: "Other" };
    const { ops, shown } = await setUp({ savedCustomProviders: [preset, other], activeCustomPresetId: "p1" });
    ops.updateModel("custom", "m2");
    ops.updateCustomBaseUrl("http://b/v1");
    ops.updateModel("groq", "openai/gpt-oss-20b");
    const stored = loadSettings();
    expect(stored.models.custom).toBe("m2");
    expect(stored.models.groq).toBe("openai/gpt-oss-20b");
    expect(stored.customBaseUrls.custom).toBe("http://b/v1");
    expect(stored.savedCustomProviders.map((p) => [p.id, p.model, p.baseUrl])).toEqual([
      ["p1", "m2", "http://b/v1"],
      ["p2", "m1", "http://a/v1"],
    ]);
    expect(shown().savedCustomProviders[0]?.model).toBe("m2");
  });

  it("a shortcut change builds on the stored shortcuts, not the shown ones", async () => {
    const { ops, lines } = await setUp();
    saveSettings({ shortcuts: { popupReview: "Alt+P" } }); // changed by another page meanwhile
    ops.updateShortcut("translateReplace", "Ctrl+Shift+T");
    expect(loadSettings().shortcuts).toMatchObject({ translateReplace: "Ctrl+Shift+T", popupReview: "Alt+P" });
    expect(lines).toEqual(["success: Shortcut updated for 'translateReplace': Ctrl+Shift+T"]);
  });
});

describe("the busy flag's effects", () => {
  it.each([
    [true, true, "recording"],
    [true, false, "recording"],
    [false, true, "busy"],
    [false, false, "idle"],
  ] as const)("voice dialog %s, busy %s: tray %s", (voice, busy, state) => {
    expect(trayStateFor(voice, busy)).toBe(state);
  });

  it("counts the seconds every 50 ms and returns to 0", () => {
    let now = 1000;
    let tick: (() => void) | undefined;
    const clock: Clock = { now: () => now, every: (ms, fn) => ((tick = ms === 50 ? fn : undefined), () => (tick = undefined)) };
    const seen: number[] = [];
    const stop = startBusyTimer((s) => void seen.push(s), clock);
    now = 1050;
    tick?.();
    now = 2250;
    tick?.();
    stop();
    expect(seen).toEqual([0, 0.05, 1.25, 0]);
    expect(tick).toBeUndefined();
  });
});
