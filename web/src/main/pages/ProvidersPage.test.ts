// @vitest-environment happy-dom
// The Providers page's own saves over the real settings store: custom presets saved, chosen
// and deleted, and what it refuses to save.
import { h, render } from "preact";
import { act } from "preact/test-utils";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { beginSettingsSession } from "../../shared/settings_session";
import { loadSettings, prepareSettings, saveSettings, type AppSettings } from "../../shared/settings";
import { installBridge, installStorage, protectionHandlers } from "../../shared/testing/fakes";
import type { MainContext } from "../controller/context";
import { accessibleDescription, accessibleName } from "../testing/accessible_name";
import { fakeContext } from "../testing/fake_context";
import { hearLiveRegion } from "../testing/live_region";
import { ProvidersPage } from "./ProvidersPage";

let root: HTMLElement;
let ctx: MainContext;
let logs: [string, string | undefined][];

async function settle() {
  for (let i = 0; i < 20; i++) await act(async () => new Promise((resolve) => setTimeout(resolve, 0)));
}

// Renders the page over the stored settings; every save renders it again with what it answers.
async function show(state: Partial<MainContext> = {}) {
  const draw = async (settings: AppSettings) => {
    ctx = fakeContext({
      ...state,
      settings,
      updateSettings: (patch) => void draw(saveSettings(patch)),
      updateApiKey: (provider, key) => void draw(saveSettings({ apiKeys: { ...settings.apiKeys, [provider]: key } })),
      addLog: (message, type) => logs.push([message, type]),
    });
    await act(async () => render(h(ProvidersPage, { ctx }), root));
  };
  await draw(loadSettings());
  await settle();
}

const $ = <T extends HTMLElement = HTMLElement>(selector: string) => root.querySelector<T>(selector);

async function click(selector: string) {
  await act(async () => $(selector)!.click());
  await settle();
}

async function type(selector: string, text: string) {
  const field = $<HTMLInputElement>(selector)!;
  field.value = text;
  await act(async () => {
    field.dispatchEvent(new Event("input", { bubbles: true }));
  });
  await settle();
}

beforeEach(async () => {
  installStorage();
  installBridge(protectionHandlers());
  beginSettingsSession();
  await prepareSettings();
  saveSettings({ activeProvider: "custom", customBaseUrls: { custom: "http://127.0.0.1:8080/v1" }, models: { ...loadSettings().models, custom: "qwen" } });
  logs = [];
  root = document.createElement("div");
  document.body.append(root);
  await show();
});

afterEach(() => {
  render(null, root);
  root.remove();
  vi.unstubAllGlobals();
});

describe("ProvidersPage", () => {
  it("saves a new preset, makes it active and empties the custom slot", async () => {
    await type("#preset-name", "  Local  ");
    await type("#preset-key", " sk-local ");
    await click("#save-preset");
    const stored = loadSettings();
    expect(stored.savedCustomProviders).toEqual([
      { id: expect.stringMatching(/^cp_\d+_[0-9a-z]{1,5}$/), name: "Local", baseUrl: "http://127.0.0.1:8080/v1", apiKey: "sk-local", model: "qwen" },
    ]);
    expect(stored.activeCustomPresetId).toBe(stored.savedCustomProviders[0]!.id);
    expect([stored.customBaseUrls.custom, stored.models.custom]).toEqual(["", ""]);
    expect(logs.at(-1)).toEqual(["Created provider 'Local' (http://127.0.0.1:8080/v1)", "success"]);
    expect($<HTMLInputElement>('.tile[data-preset]')?.getAttribute("aria-pressed")).toBe("true");
  });

  it.each<[string, string, string, string]>([
    ["no name", "", "http://127.0.0.1:8080/v1", "Enter a provider name."],
    ["no base URL", "Local", "   ", "Enter a base URL."],
    ["a base that is not http(s)", "Local", "ftp://host/v1", "Only http:// and https:// addresses can be used."],
  ])("saves nothing with %s", async (_what, name, base, message) => {
    saveSettings({ customBaseUrls: { custom: base } });
    await show();
    await type("#preset-name", name);
    await click("#save-preset");
    expect(loadSettings().savedCustomProviders).toEqual([]);
    expect(logs.at(-1)).toEqual([message, "error"]);
    expect($("#new-custom-card [role=alert]")?.textContent).toBe(message);
  });

  // A newer version may have stored a provider this one does not offer: the page still draws,
  // with no tile chosen, and choosing one of its own works.
  it("draws over a provider id it does not know", async () => {
    saveSettings({ activeProvider: "mistral" as AppSettings["activeProvider"] });
    await show();
    expect(root.querySelectorAll(".tile[data-provider]")).toHaveLength(5);
    expect(root.querySelector('.tile[aria-pressed="true"]')).toBeNull();
    await click('.tile[data-provider="openai"]');
    expect(loadSettings().activeProvider).toBe("openai");
  });

  it("choosing a preset fills the slot; deleting the active one falls back to Groq", async () => {
    saveSettings({
      savedCustomProviders: [{ id: "cp_1", name: "Box", baseUrl: "http://box:1/v1", apiKey: "k1", model: "m1" }],
    });
    await show();
    await click('.tile[data-preset="cp_1"]');
    let stored = loadSettings();
    expect([stored.activeCustomPresetId, stored.customBaseUrls.custom, stored.models.custom, stored.apiKeys.custom]).toEqual([
      "cp_1",
      "http://box:1/v1",
      "m1",
      "k1",
    ]);
    expect(logs.at(-1)).toEqual(["Switched to custom provider 'Box' (model=m1, baseUrl=http://box:1/v1)", "info"]);
    await click('.tile-remove[aria-label="Delete Box"]');
    stored = loadSettings();
    expect([stored.activeProvider, stored.activeCustomPresetId, stored.savedCustomProviders]).toEqual(["groq", null, []]);
    expect(stored.customBaseUrls.custom).toBe("http://box:1/v1");
    expect(logs.at(-1)).toEqual(["Deleted custom provider 'Box'", "info"]);
  });

  it("a built-in tile ends the active preset", async () => {
    saveSettings({
      savedCustomProviders: [{ id: "cp_1", name: "Box", baseUrl: "http://box:1/v1", apiKey: "", model: "" }],
      activeCustomPresetId: "cp_1",
    });
    await show();
    await click('.tile[data-provider="openai"]');
    expect(loadSettings()).toMatchObject({ activeProvider: "openai", activeCustomPresetId: null });
  });
});

describe("the API key field", () => {
  // Two keys pasted together, or one broken over lines, cannot be a key: the stored key keeps
  // working, and the text stays as typed with the reason, so the user can mend it.
  it("keeps a refused key as typed with the reason, stores the next good one, and drops it for another provider", async () => {
    await click('.tile[data-provider="openai"]');
    await type("#api-key", "sk-good");
    await type("#api-key", "sk-one sk-two");
    expect($<HTMLInputElement>("#api-key")!.value).toBe("sk-one sk-two");
    expect($("#api-key-note")?.textContent).toContain("no spaces or line breaks");
    expect(loadSettings().apiKeys.openai).toBe("sk-good");
    await type("#api-key", "sk-mended");
    expect([loadSettings().apiKeys.openai, $("#api-key-note")]).toEqual(["sk-mended", null]);
    await type("#api-key", "sk-one sk-two");
    await click('.tile[data-provider="groq"]');
    expect([$<HTMLInputElement>("#api-key")!.value, $("#api-key-note")]).toEqual(["", null]);
    await click('.tile[data-provider="openai"]');
    expect($<HTMLInputElement>("#api-key")!.value).toBe("sk-mended");
  });
});

describe("the Providers page's fields, as a screen reader is given them", () => {
  it.each([
    ["#preset-name", "Name", ""],
    ["#custom-base-url", "Base URL", ""],
    ["#preset-key", "API key", "Optional for local servers."],
    ["#custom-model", "Model", ""],
    ["#api-key", "Custom key", ""],
  ])("%s is named %j alone, without its value, placeholder, hint or the button beside it", async (selector, name, description) => {
    await type("#preset-name", "Box");
    const control = $(selector)!;
    expect(accessibleName(control)).toBe(name);
    expect(accessibleDescription(control)).toBe(description);
  });

  it("a refused key is told as the field's description", async () => {
    await type("#preset-key", "sk-one sk-two");
    expect(accessibleName($("#preset-key")!)).toBe("API key");
    expect(accessibleDescription($("#preset-key")!)).toBe($("#preset-key-note")!.textContent);
    expect($("#preset-key-note")!.getAttribute("role")).toBe("alert");
  });
});

describe("the model timing line", () => {
  it("announces each step of the timing as it comes", async () => {
    saveSettings({ activeProvider: "groq" });
    await show({ isFetchingModels: true, latencyProgress: { done: 0, total: 3 } });
    const ear = hearLiveRegion($("#models-timing")!);
    for (const done of [1, 2, 3]) await show({ isFetchingModels: true, latencyProgress: { done, total: 3 } });
    ear.stop();
    expect(ear.heard).toEqual(["Timing models 1 of 3...", "Timing models 2 of 3...", "Timing models 3 of 3..."]);
  });
});
