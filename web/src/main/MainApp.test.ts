// @vitest-environment happy-dom
// The main window's frame in a small DOM: where it opens, how navigation and the header read,
// and what an available or installing update shows in the header, the sidebar and Preferences.
import { h, render } from "preact";
import { useState } from "preact/hooks";
import { act } from "preact/test-utils";
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import type { LogEntry, MainContext, UpdateState } from "./controller/context";
import { MainView } from "./MainApp";
import { settingsDefaults, type AppSettings } from "../shared/settings";
import { fakeContext } from "./testing/fake_context";
import { hearLiveRegion } from "./testing/live_region";

let root: HTMLElement;

// The navigation state lives here as the controller keeps it; the rest comes from the test.
function Harness({ overrides }: { overrides: Partial<MainContext> }) {
  const [showSettings, setShowSettings] = useState(false);
  const [activeTab, setActiveTab] = useState("providers");
  const ctx = fakeContext({
    showSettings,
    setShowSettings,
    activeTab,
    setActiveTab,
    ...overrides,
  });
  return h(MainView, { ctx, ready: true });
}

async function show(overrides: Partial<MainContext> = {}) {
  await act(async () => render(h(Harness, { overrides }), root));
  await settle();
}

async function settle() {
  for (let i = 0; i < 10; i++) await act(async () => new Promise((resolve) => setTimeout(resolve, 0)));
}

const $ = (selector: string) => root.querySelector<HTMLElement>(selector);
const text = (selector: string) => $(selector)?.textContent ?? null;

async function click(selector: string) {
  await act(async () => $(selector)!.click());
  await settle();
}

// A settings page's code loads on its first opening.
async function until(selector: string) {
  for (let i = 0; i < 200 && !$(selector); i++) await act(async () => new Promise((resolve) => setTimeout(resolve, 10)));
  return $(selector);
}

beforeEach(() => {
  root = document.createElement("div");
  document.body.append(root);
});

afterEach(() => {
  render(null, root);
  root.remove();
});

describe("MainView", () => {
  it("opens on the Dashboard with no settings page current, and navigates", async () => {
    await show();
    expect(text("#page-title")).toBe("Dashboard");
    expect(root.querySelectorAll('[aria-current="page"]')).toHaveLength(1);
    expect($('[aria-current="page"]')?.dataset["page"]).toBe("dashboard");
    await click('.nav-item[data-page="language"]');
    expect([text("#page-title"), text("#page-sub")]).toEqual(["Preferences", "Languages, appearance and startup"]);
    expect(await until("#preferences-page")).not.toBeNull();
    await click('.nav-item[data-page="dashboard"]');
    expect($("#dashboard-page")).not.toBeNull();
  });

  it.each<[boolean, number, string, string]>([
    [true, 1.26, "Working 1.3s", "warning"],
    [false, 4, "Ready", "success"],
  ])("reads the busy state %s as %s", async (isProcessing, elapsedSeconds, badge, tone) => {
    await show({ isProcessing, elapsedSeconds });
    expect(text("#busy-badge")).toBe(badge);
    expect($("#busy-badge .dot")?.dataset["tone"]).toBe(tone);
    expect($("#busy-badge")?.getAttribute("role")).toBe("status");
  });

  it("announces the start and the end of the work, not every tick of the seconds", async () => {
    await show({ isProcessing: false });
    const ear = hearLiveRegion($("#busy-badge")!);
    for (const elapsedSeconds of [0, 0.05, 0.1, 1.26]) await show({ isProcessing: true, elapsedSeconds });
    await show({ isProcessing: false, elapsedSeconds: 1.26 });
    ear.stop();
    expect(ear.heard).toEqual(["Working 0.0s", "Ready"]);
  });

  it("shows on the Dashboard what went wrong with the stored settings, and nothing while all is well", async () => {
    await show();
    expect($("#settings-store-notice")).toBeNull();
    await show({
      settingsProblems: [
        { kind: "unreadable", reason: "it is not JSON: bad", copyKey: "kestro_settings_v1.unreadable" },
        { kind: "unwritable", reason: "QuotaExceededError" },
      ],
    });
    expect($("#settings-store-notice")?.getAttribute("role")).toBe("alert");
    expect(text("#settings-store-notice")).toContain('kept in local storage under "kestro_settings_v1.unreadable"');
    expect(text("#settings-store-notice")).toContain("A change to the settings could not be saved (QuotaExceededError)");
  });

  it("shows nothing about updates while none is offered", async () => {
    await show({ update: { status: "latest" } });
    expect($("#update-badge")).toBeNull();
    expect($("#update-notice")).toBeNull();
  });

  it("offers an available update in the header, the sidebar and Preferences", async () => {
    const update: UpdateState = { status: "available", info: { version: "0.4.0", notes: "Faster.\nSmaller." } };
    await show({ update });
    expect(text("#update-badge")).toBe("Update 0.4.0");
    expect(text(".update-notice-title")).toBe("Kestro 0.4.0 available");
    expect(text(".update-notice-link")).toBe("What's new");
    await click(".update-notice-link");
    expect(text("#page-title")).toBe("Preferences");
    await until("#updates-card");
    expect(text("#updates-card .setting-title")).toBe("Kestro 0.4.0");
    expect(text("#update-status")).toBe("Version 0.4.0 is ready to install.");
    expect(text("#install-update")).toBe("Install and restart");
    expect(text("#release-notes")).toBe("Faster.\nSmaller.");
  });

  it("shows an installing update's progress without the link", async () => {
    await show({ update: { status: "installing", progress: 0.75, info: { version: "0.4.0", notes: "" } } });
    expect(text("#update-badge")).toBe("Updating…");
    expect(text(".update-notice-title")).toBe("Updating 75%");
    expect($(".update-notice-link")).toBeNull();
    await click("#update-badge");
    await until("#update-status");
    expect(text("#update-status")).toBe("Downloading… 75%");
    expect(($("#check-updates") as HTMLButtonElement).disabled).toBe(true);
  });

  // A build without an update address, and a program that this user cannot replace: the card
  // says who updates Kestro, and offers nothing it cannot do.
  it.each<[string, UpdateState, string, string[], string | null]>([
    ["no update address", { status: "off" },
      "Updates come from where Kestro was installed, such as your package manager.", ["Software update"], null],
    ["a system-wide install", { status: "available", info: { version: "0.4.0", notes: "", installable: false } },
      "Version 0.4.0 is available. The package manager that installed Kestro updates it.",
      ["Kestro 0.4.0", "Check on startup", "Check automatically"], "Check now"],
  ])("with %s, Preferences says who updates Kestro", async (_what, update, status, rows, button) => {
    await show({ update });
    await click('.nav-item[data-page="language"]');
    await until("#updates-card");
    expect(text("#update-status")).toBe(status);
    expect([...root.querySelectorAll("#updates-card .setting-title")].map((e) => e.textContent)).toEqual(rows);
    expect($("#install-update")).toBeNull();
    expect(text("#check-updates")).toBe(button);
  });
});

// The state a run changes, held as the controller holds it: operations that never change and
// state set from outside, so that the parts of the page that did not change are kept as they were.
const live: {
  setLogs?: (logs: LogEntry[]) => void;
  setSettings?: (settings: AppSettings) => void;
  setBusy?: (busy: boolean) => void;
} = {};
const stable = { addLog: () => undefined, updateSetting: () => undefined, toggleTheme: () => undefined };

function LiveHarness() {
  const [showSettings, setShowSettings] = useState(false);
  const [activeTab, setActiveTab] = useState("providers");
  const [debugLogs, setLogs] = useState<LogEntry[]>([]);
  const [settings, setSettings] = useState(settingsDefaults);
  const [isProcessing, setBusy] = useState(false);
  Object.assign(live, { setLogs, setSettings, setBusy });
  const ctx = fakeContext({
    showSettings,
    setShowSettings,
    activeTab,
    setActiveTab,
    debugLogs,
    settings,
    isProcessing,
    ...stable,
  });
  return h(MainView, { ctx, ready: true });
}

const entry = (id: string, message: string): LogEntry => ({ id, time: "10:00:00", type: "info", message });
const rows = () => [...root.querySelectorAll(".log-row .log-message")].map((row) => row.textContent);

async function change(update: () => void) {
  await act(async () => update());
  await settle();
}

describe("Dashboard while a run logs its steps", () => {
  it("shows settings and the busy state that change between the log's lines", async () => {
    await act(async () => render(h(LiveHarness, {}), root));
    await settle();
    await change(() => live.setLogs!([entry("a", "first")]));
    await change(() => live.setBusy!(true));
    expect(($("#run-replace button") as HTMLButtonElement).disabled).toBe(true);
    await change(() => live.setLogs!([entry("b", "second"), entry("a", "first")]));
    const changed = { ...settingsDefaults(), targetLang: "English" };
    changed.shortcuts = { ...changed.shortcuts, translateReplace: "Ctrl+Shift+T" };
    await change(() => live.setSettings!(changed));
    await change(() => live.setBusy!(false));
    expect(($("#run-replace button") as HTMLButtonElement).disabled).toBe(false);
    expect(text("#run-replace .kbd")).toBe("Ctrl+Shift+T");
    expect(text("#hotkeys-card .hotkey-row .kbd")).toBe("Ctrl+Shift+T");
    expect(($('select[aria-label="Target language"]') as HTMLSelectElement).value).toBe("English");
    expect(rows()).toEqual(["second", "first"]);
  });

  it("shows the log's lines again after another page was open", async () => {
    await act(async () => render(h(LiveHarness, {}), root));
    await settle();
    await change(() => live.setLogs!([entry("b", "second"), entry("a", "first")]));
    await click('.nav-item[data-page="language"]');
    expect(await until("#preferences-page")).not.toBeNull();
    await change(() => live.setLogs!([entry("c", "third"), entry("b", "second"), entry("a", "first")]));
    await click('.nav-item[data-page="dashboard"]');
    expect(rows()).toEqual(["third", "second", "first"]);
    await change(() => live.setLogs!([]));
    expect(rows()).toEqual([]);
    expect(text("#activity-log")).toContain("Select text in any app");
  });
});
