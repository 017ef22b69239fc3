// The saved custom providers' operations over in-memory settings: what each saves, and the
// slot saves they refuse.
import { describe, expect, it } from "vitest";
import { settingsDefaults, type AppSettings, type CustomProviderPreset, type SettingsPatch } from "../../shared/settings";
import { presetOperations } from "./custom_presets";

const Local: CustomProviderPreset = { id: "cp_1", name: "Local", baseUrl: "http://127.0.0.1:8080/v1", apiKey: "", model: "qwen" };
const Remote: CustomProviderPreset = { id: "cp_2", name: "Remote", baseUrl: "https://llm.example/v1", apiKey: "sk-r", model: "big" };

function world(change: Partial<AppSettings> = {}) {
  let settings: AppSettings = { ...settingsDefaults(), savedCustomProviders: [Local, Remote], ...change };
  const saves: SettingsPatch[] = [];
  const logs: string[] = [];
  const ops = presetOperations({
    current: () => settings,
    save: (patch) => {
      saves.push(patch);
      settings = { ...settings, ...patch } as AppSettings;
    },
    addLog: (message, type) => logs.push(`${type}: ${message}`),
    newId: () => "cp_new",
  });
  return { ops, saves, logs, settings: () => settings };
}

describe("the saved custom providers", () => {
  it("choosing one fills the custom slot from it and makes it active", () => {
    const w = world();
    w.ops.choose(Remote);
    expect(w.settings()).toMatchObject({ activeProvider: "custom", activeCustomPresetId: "cp_2" });
    expect(w.settings().customBaseUrls.custom).toBe("https://llm.example/v1");
    expect(w.settings().apiKeys.custom).toBe("sk-r");
    expect(w.settings().models.custom).toBe("big");
  });

  it.each([
    ["the active one falls back to the first built-in provider", "cp_1", { activeProvider: "groq", activeCustomPresetId: null }],
    ["another keeps the active one", "cp_2", { activeProvider: "custom", activeCustomPresetId: "cp_2" }],
  ] as const)("deleting %s", (_name, active, after) => {
    const w = world({ activeProvider: "custom", activeCustomPresetId: active });
    w.ops.remove(Local);
    expect(w.settings().savedCustomProviders).toEqual([Remote]);
    expect(w.settings()).toMatchObject(after);
    expect(w.logs).toEqual(["info: Deleted custom provider 'Local'"]);
  });

  it("saving the slot stores a new provider from it, makes it active and empties the slot", () => {
    const w = world({ customBaseUrls: { custom: "http://10.0.0.2:1234/v1" }, models: { ...settingsDefaults().models, custom: "m" } });
    expect(w.ops.saveSlot("  Box  ", " sk-box ")).toBeNull();
    expect(w.saves).toHaveLength(1);
    expect(w.settings().savedCustomProviders.at(-1)).toEqual({ id: "cp_new", name: "Box", baseUrl: "http://10.0.0.2:1234/v1", apiKey: "sk-box", model: "m" });
    expect(w.settings()).toMatchObject({ activeProvider: "custom", activeCustomPresetId: "cp_new" });
    expect(w.settings().customBaseUrls.custom).toBe("");
    expect(w.settings().models.custom).toBe("");
    expect(w.logs).toEqual(["success: Created provider 'Box' (http://10.0.0.2:1234/v1)"]);
  });

  it.each([
    ["no name", " ", "http://h/v1", "", "Enter a provider name."],
    ["no base URL", "Box", "  ", "", "Enter a base URL."],
    ["a base URL without its scheme", "Box", "h:8080/v1", "", null],
    ["a key with a line break inside", "Box", "http://h/v1", "sk-a\nsk-b", null],
  ])("refuses a slot with %s, saving nothing", (_name, name, base, key, problem) => {
    const w = world({ customBaseUrls: { custom: base } });
    const answer = w.ops.saveSlot(name, key);
    expect(answer).not.toBeNull();
    if (problem) expect(answer).toBe(problem);
    expect(w.saves).toEqual([]);
    expect(w.logs).toEqual([`error: ${answer}`]);
  });
});
