// @vitest-environment happy-dom
// The controller hook as the main page runs it, over the fake bridge: the order in which it
// starts, the hotkeys it binds, and what the busy flag drives.
import { h, render } from "preact";
import { act } from "preact/test-utils";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { beginSettingsSession } from "../../shared/settings_session";
import { DefaultShortcuts, loadSettings } from "../../shared/settings";
import { installBridge, installStorage } from "../../shared/testing/fakes";
import { FakeBackEnd, FakeProvider, plain, ProviderBase } from "./testing/fixture";
import { useMainController, type MainController } from "./use_main_controller";

let ctx: MainController;
let root: HTMLElement;
let steps: string[];
let listeners: Map<string, (payload: unknown) => void>;
let backEnd: FakeBackEnd;
let bridge: ReturnType<typeof installBridge>["bridge"];

function Probe() {
  ctx = useMainController();
  return null;
}

async function flush() {
  for (let i = 0; i < 20; i++) await act(async () => new Promise((resolve) => setTimeout(resolve, 0)));
}

beforeEach(async () => {
  installStorage();
  beginSettingsSession();
  localStorage.setItem(
    "kestro_settings_v1",
    JSON.stringify({ activeProvider: "custom", customBaseUrls: { custom: ProviderBase }, hasCompletedOnboarding: true }),
  );
  backEnd = new FakeBackEnd({ document: "Selamat pagi" });
  const provider = new FakeProvider(() => ({ pieces: plain("Good morning") }));
  ({ bridge } = installBridge({
    ...backEnd.handlers(),
    ...provider.handlers(),
    "app.version": () => "0.3.1",
    "window.set_background_color": () => null,
  }));
  steps = [];
  listeners = new Map();
  const invoke = bridge.invoke;
  bridge.invoke = vi.fn(async (cmd: string, args?: object) => {
    if (!cmd.startsWith("http.")) steps.push(`invoke ${cmd}`);
    return invoke(cmd, args);
  });
  bridge.listen = vi.fn(async (event: string, handler: (payload: unknown) => void) => {
    steps.push(`listen ${event}`);
    listeners.set(event, handler);
    return async () => void listeners.delete(event);
  });
  root = document.createElement("div");
  await act(async () => render(h(Probe, null), root));
  await flush();
});

afterEach(() => {
  render(null, root);
  vi.unstubAllGlobals();
});

describe("the main controller", () => {
  it("subscribes to the review window before it binds the hotkeys, then listens for presses", () => {
    const at = (step: string) => steps.indexOf(step);
    expect(at("listen review-action")).toBeLessThan(at("listen review-dismissed"));
    expect(at("listen review-dismissed")).toBeLessThan(at("listen review-restyle"));
    expect(at("listen review-restyle")).toBeLessThan(at("invoke update_native_shortcuts"));
    expect(at("invoke update_native_shortcuts")).toBeLessThan(at("listen hotkey-action"));
    expect(steps.filter((step) => step === "invoke update_native_shortcuts")).toHaveLength(1);
    expect(steps).toContain("invoke set_tray_state");
    expect(ctx.debugLogs.map((entry) => entry.message)).toEqual([
      "Registered 5/5 shortcuts — Ctrl+Alt+1, Ctrl+Alt+2, Ctrl+Alt+3, Ctrl+Alt+4 & Ctrl+Alt+Z",
    ]);
    expect(ctx.settingsReady).toBe(true);
    expect(ctx.showOnboarding).toBe(false);
    expect(ctx.version).toBe("0.3.1");
  });

  it("runs the pipeline of a pressed hotkey, with the tray busy meanwhile and idle after", async () => {
    const trayStates = () =>
      vi.mocked(bridge.invoke).mock.calls.filter(([cmd]) => cmd === "set_tray_state").map(([, args]) => (args as { state: string }).state);
    await act(async () => listeners.get("hotkey-action")?.("translate"));
    await vi.waitFor(() => expect(backEnd.document).toBe("Good morning"));
    await flush();
    expect(trayStates()).toEqual(["idle", "busy", "idle"]);
    expect(ctx.isProcessing).toBe(false);
    expect(ctx.elapsedSeconds).toBe(0);
    expect(ctx.debugLogs[0]?.message).toBe("Replaced (TRANSLATE): 'Selamat pagi' -> 'Good morning'");
    expect(ctx.debugLogs.at(-2)?.message).toBe("Hotkey PRESSED: Translate & Replace");
  });

  it("logs what a paste had to change in its text, whichever flow pasted", async () => {
    await act(async () => listeners.get("paste-text-changed")?.({ targetHwnd: 8, reason: "terminal", lineBreaks: 2, tabs: 0, removed: 1 }));
    expect(ctx.debugLogs[0]).toMatchObject({
      type: "info",
      message:
        "Pasted into the terminal as one line of plain text, so nothing runs before you press Enter: " +
        "2 line breaks became spaces, 1 control character was removed",
    });
  });

  it("sends the hotkeys again only when one of their texts changes", async () => {
    const sent = () => steps.filter((step) => step === "invoke update_native_shortcuts").length;
    await act(async () => ctx.updateShortcut("refineReplace", "Ctrl+Shift+R"));
    await flush();
    expect(sent()).toBe(2);
    const registered = vi.mocked(bridge.invoke).mock.calls.filter(([cmd]) => cmd === "update_native_shortcuts").at(-1);
    expect(registered?.[1]).toMatchObject({ refineShortcut: "Ctrl+Shift+R", translateShortcut: "Ctrl+Alt+1" });
    await act(async () => ctx.updateSetting("streamingEnabled", false));
    await flush();
    expect(sent()).toBe(2);
    expect(ctx.debugLogs[0]?.message).toBe("Registered 5/5 shortcuts — Ctrl+Alt+1, Ctrl+Alt+2, Ctrl+Shift+R, Ctrl+Alt+4 & Ctrl+Alt+Z");
  });

  it("saves a patch of several settings and shows it: a reset of the hotkeys sends them again", async () => {
    await act(async () => ctx.updateShortcut("refineReplace", "Ctrl+Shift+R"));
    await act(async () => ctx.updateSettings({ shortcuts: { ...DefaultShortcuts }, undoExpiryMinutes: 5 }));
    await flush();
    expect(ctx.settings).toMatchObject({ shortcuts: DefaultShortcuts, undoExpiryMinutes: 5 });
    expect(loadSettings()).toMatchObject({ shortcuts: DefaultShortcuts, undoExpiryMinutes: 5 });
    const registered = vi.mocked(bridge.invoke).mock.calls.filter(([cmd]) => cmd === "update_native_shortcuts").at(-1);
    expect(registered?.[1]).toMatchObject({ refineShortcut: DefaultShortcuts.refineReplace });
  });

  it("stores each theme change at once", async () => {
    const start = ctx.theme;
    await act(async () => ctx.toggleTheme());
    expect(localStorage.getItem("kestro_theme")).toBe(start === "light" ? "dark" : "light");
    await act(async () => ctx.toggleTheme());
    expect(localStorage.getItem("kestro_theme")).toBe(start);
    expect(ctx.theme).toBe(start);
  });
});

describe("a stored settings document the main page cannot read", () => {
  it("is logged with where its copy is kept, and handed to the Dashboard", async () => {
    render(null, root);
    beginSettingsSession();
    localStorage.setItem("kestro_settings_v1", '{"activeProvider": "custom", "apiKeys": {"groq": "enc:v2:00');
    await act(async () => render(h(Probe, null), root));
    await flush();
    expect(ctx.settingsProblems).toEqual([
      { kind: "unreadable", reason: expect.stringMatching(/^it is not JSON/), copyKey: "kestro_settings_v1.unreadable" },
    ]);
    const line = ctx.debugLogs.find((entry) => entry.message.startsWith("The stored settings could not be read"));
    expect(line?.type).toBe("error");
    expect(line?.message).toContain('What was stored is kept in local storage under "kestro_settings_v1.unreadable"');
  });
});
