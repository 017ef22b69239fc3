import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { beginSettingsSession } from "./settings_session";
import {
  loadSettings,
  prepareSettings,
  readRawSettings,
  saveSettings,
  settingsDefaults,
} from "./settings";
import { SettingsStorageKey } from "./settings_document";
import {
  settingsProblems,
  watchSettingsProblems,
  type SettingsProblem,
} from "./settings_problems";
import { hexOf, installBridge, installStorage, protectionHandlers, settle, type MemoryStorage } from "./testing/fakes";

let storage: MemoryStorage;

function store(document: unknown): void {
  storage.setItem(SettingsStorageKey, typeof document === "string" ? document : JSON.stringify(document));
}

beforeEach(async () => {
  storage = installStorage();
  beginSettingsSession();
  await prepareSettings(); // outside the shell, on an empty document: nothing to decrypt
});

afterEach(() => {
  vi.unstubAllGlobals();
  vi.useRealTimers();
});

describe("loadSettings", () => {
  it("answers the defaults without a document, and the first save writes all 22 members", () => {
    expect(loadSettings()).toEqual(settingsDefaults());
    expect(storage.getItem(SettingsStorageKey)).toBeNull();
    saveSettings({});
    const written = Object.keys(readRawSettings());
    expect(written).toHaveLength(22);
    expect(written[0]).toBe("activeProvider");
    expect(written[21]).toBe("undoExpiryMinutes");
  });

  // [what it shows, stored document, what the load answers (a part of it)]
  it.each<[string, unknown, Record<string, unknown>]>([
    ["a retired groq model is replaced", { models: { groq: "llama3-70b-8192" } }, { models: expect.objectContaining({ groq: "openai/gpt-oss-120b", openai: "gpt-4o-mini" }) }],
    ["a list of retired ids becomes the default list", { cachedModelLists: { groq: ["llama-3.1-8b-instant"] } }, { cachedModelLists: expect.objectContaining({ groq: ["openai/gpt-oss-120b", "openai/gpt-oss-20b"] }) }],
    ["retired ids leave a list", { cachedModelLists: { groq: ["mine", "gemma2-9b-it"] } }, { cachedModelLists: expect.objectContaining({ groq: ["mine"] }) }],
    ["onboarding counts only as the value true", { hasCompletedOnboarding: "true" }, { hasCompletedOnboarding: false }],
    ["onboarding true", { hasCompletedOnboarding: true }, { hasCompletedOnboarding: true }],
    ["a sixth provider's key is dropped", { apiKeys: { groq: "g", mistral: "m" } }, { apiKeys: { groq: "g", openai: "", openrouter: "", gemini: "", custom: "" } }],
    ["nested records take the defaults under them", { shortcuts: { refineReplace: "Ctrl+Shift+R" } }, { shortcuts: { translateReplace: "Ctrl+Alt+1", popupReview: "Ctrl+Alt+2", refineReplace: "Ctrl+Shift+R", voiceInput: "Ctrl+Alt+4", undoReplace: "Ctrl+Alt+Z" } }],
    ["members it does not know are kept", { futureSetting: [1, 2] }, { futureSetting: [1, 2] }],
    ["present members keep their stored value, null included", { streamingEnabled: null, activeCustomPresetId: "cp_1" }, { streamingEnabled: null, activeCustomPresetId: "cp_1" }],
    ["a document that is not JSON loads the defaults", "{not json", settingsDefaults() as unknown as Record<string, unknown>],
    ["a preset list that is not a list loads as none, the rest as stored", { savedCustomProviders: "x", sourceLang: "German" }, { savedCustomProviders: [], sourceLang: "German" }],
  ])("%s", (_what, document, expected) => {
    store(document);
    expect(loadSettings()).toMatchObject(expected);
  });

  it("gives a preset without id a migrated id, and defaults for its missing members", () => {
    vi.useFakeTimers({ now: 1_700_000_000_000 });
    store({ savedCustomProviders: [{ apiKey: "" , extra: 1 }, { id: "cp_2", name: "Mine", baseUrl: "http://x/v1", model: "m" }] });
    expect(loadSettings().savedCustomProviders).toEqual([
      { id: "migrated_0_1700000000000", name: "Custom", baseUrl: "", apiKey: "", model: "" },
      { id: "cp_2", name: "Mine", baseUrl: "http://x/v1", apiKey: "", model: "m" },
    ]);
  });
});

describe("saveSettings", () => {
  it("merges a patch into the stored document one level deep", () => {
    store({ shortcuts: { translateReplace: "Ctrl+1" }, futureSetting: "kept", apiKeys: { mistral: "m" } });
    saveSettings({ shortcuts: { refineReplace: "Ctrl+3" } });
    const raw = readRawSettings();
    expect(raw["shortcuts"]).toEqual({
      translateReplace: "Ctrl+1",
      popupReview: "Ctrl+Alt+2",
      refineReplace: "Ctrl+3",
      voiceInput: "Ctrl+Alt+4",
      undoReplace: "Ctrl+Alt+Z",
    });
    expect(raw["futureSetting"]).toBe("kept");
    expect(Object.keys(raw).at(-1)).toBe("futureSetting");
    expect(raw["apiKeys"]).toEqual({ groq: "", openai: "", openrouter: "", gemini: "", custom: "" });
  });

  it("replaces the whole preset list", () => {
    saveSettings({ savedCustomProviders: [{ id: "a", name: "A", baseUrl: "", apiKey: "", model: "" }] });
    saveSettings({ savedCustomProviders: [{ id: "b", name: "B", baseUrl: "", apiKey: "", model: "" }] });
    expect((readRawSettings()["savedCustomProviders"] as { id: string }[]).map((p) => p.id)).toEqual(["b"]);
  });

  it("removes a member given without a value, at the top and inside records", () => {
    saveSettings({ prompts: { useCustom: true, translate: "mine", refine: "also" }, sourceLang: "German" });
    saveSettings({ prompts: { translate: undefined }, sourceLang: undefined });
    const raw = readRawSettings();
    expect(raw["prompts"]).toEqual({ useCustom: true, refine: "also" });
    expect("sourceLang" in raw).toBe(false);
    expect(loadSettings().sourceLang).toBe("Auto-Detect");
  });

  it("replaces a document that is not JSON with a complete one", () => {
    store("{broken");
    saveSettings({ targetLang: "German" });
    expect(Object.keys(readRawSettings())).toHaveLength(22);
    expect(loadSettings().targetLang).toBe("German");
  });

});

// The stored document is the user's only copy of every setting and of the sealed keys' stored
// forms: one that cannot be read, or a change that cannot be written, is never passed over in
// silence, and nothing is written over what could not be read until a copy of it is kept.
describe("a settings store that fails", () => {
  let problems: SettingsProblem[];
  beforeEach(() => {
    problems = [];
  });

  // A main page opening: its own memory of the settings, watched for problems from the start.
  async function startMainPage(): Promise<void> {
    beginSettingsSession();
    watchSettingsProblems((_all, added) => {
      if (added) problems.push(added);
    });
    await prepareSettings();
  }

  it.each<[string, string, string]>([
    ["not JSON", "{broken", "it is not JSON: "],
    ["a list", "[1,2]", "it holds a list where the settings record belongs"],
    ["a text", '"groq"', "it holds a text where the settings record belongs"],
    ["null", "null", "it holds null where the settings record belongs"],
  ])("keeps a document that is %s under a key of its own and reports it", async (_what, damaged, reason) => {
    store(damaged);
    await startMainPage();
    expect(loadSettings()).toEqual(settingsDefaults());
    expect(storage.getItem("kestro_settings_v1.unreadable")).toBe(damaged);
    expect(problems).toEqual([
      { kind: "unreadable", reason: expect.stringContaining(reason), copyKey: "kestro_settings_v1.unreadable" },
    ]);

    // The next change writes a whole document; the copy stays, and is not reported twice.
    saveSettings({ targetLang: "German" });
    expect(Object.keys(readRawSettings())).toHaveLength(22);
    expect(storage.getItem("kestro_settings_v1.unreadable")).toBe(damaged);
    expect(problems).toHaveLength(1);
  });

  it("keeps a later damaged document beside the first copy, never over it", async () => {
    store("{first");
    await startMainPage();
    store("{second");
    await startMainPage();
    expect(storage.getItem("kestro_settings_v1.unreadable")).toBe("{first");
    expect(storage.getItem("kestro_settings_v1.unreadable-2")).toBe("{second");
    expect(problems.at(-1)).toMatchObject({ copyKey: "kestro_settings_v1.unreadable-2" });
  });

  it("writes nothing over a damaged document of which no copy can be kept", async () => {
    store("{damaged");
    storage.refusedKeys.add("kestro_settings_v1.unreadable");
    await startMainPage();
    saveSettings({ targetLang: "German" });
    expect(storage.getItem(SettingsStorageKey)).toBe("{damaged");
    expect(problems.map((p) => p.kind)).toEqual(["unreadable", "unwritable"]);
    expect(problems[0]).toMatchObject({ copyKey: null });
    expect(problems[1]?.reason).toContain("no copy of them could be kept: QuotaExceededError");
  });

  it("reports storage that cannot be read, and writes nothing over it", async () => {
    store({ targetLang: "German" });
    storage.failReads = true;
    await startMainPage();
    expect(loadSettings()).toEqual(settingsDefaults());
    saveSettings({ sourceLang: "French" });
    storage.failReads = false;
    expect(readRawSettings()).toEqual({ targetLang: "German" });
    expect(problems).toEqual([
      { kind: "unreadable", reason: "local storage could not be read: SecurityError", copyKey: null },
      { kind: "unwritable", reason: expect.stringContaining("nothing is written over them") },
    ]);
  });

  it("answers what is stored when storage refuses a write, reports it, and clears once a write succeeds", async () => {
    installBridge(protectionHandlers());
    store({ apiKeys: { groq: "enc:v2:" + hexOf("gsk-kept") }, targetLang: "German" });
    await startMainPage();
    storage.failWrites = true;
    const answered = saveSettings({ targetLang: "Dutch" });
    // The defaults answered here were shown, and the next change saved from them: every key
    // and preset the page did not hold at that moment was written away.
    expect(answered).toMatchObject({ targetLang: "German", apiKeys: { groq: "gsk-kept" } });
    expect(problems).toEqual([{ kind: "unwritable", reason: "QuotaExceededError" }]);

    storage.failWrites = false;
    saveSettings({ apiKeys: { ...answered.apiKeys, openai: "sk-new" } });
    await settle();
    expect(loadSettings().apiKeys).toMatchObject({ groq: "gsk-kept", openai: "sk-new" });
    expect(settingsProblems()).toEqual([]);
  });

  it("reports a key that cannot be sealed in the back end's words, until it is", async () => {
    const handlers = protectionHandlers();
    const seal = handlers["protect_secret"]!;
    let sealing = false;
    handlers["protect_secret"] = (args) => {
      if (!sealing) throw "could not seal the secret: the master key file /k/master.key is a named pipe (FIFO)";
      return seal(args);
    };
    installBridge(handlers);
    await startMainPage();
    saveSettings({ apiKeys: { groq: "gsk-new" } });
    await settle();
    expect(problems).toEqual([
      { kind: "unsealed", reason: "could not seal the secret: the master key file /k/master.key is a named pipe (FIFO)" },
    ]);
    sealing = true;
    saveSettings({});
    await settle();
    expect(readRawSettings()["apiKeys"]).toMatchObject({ groq: "enc:v2:" + hexOf("gsk-new") });
    expect(settingsProblems()).toEqual([]);
  });
});

// A newer version's or a damaged member must not cost the user the rest: before, one such member
// loaded the defaults everywhere, and the next change saved them over every other member, the
// protected API keys included.
describe("a stored member of another shape", () => {
  const key = "enc:v2:" + hexOf("gsk-one");
  it.each<[string, unknown, Partial<Record<string, unknown>>]>([
    ["models", "x", { models: settingsDefaults().models }],
    ["shortcuts", [1], { shortcuts: settingsDefaults().shortcuts }],
    ["prompts", 5, { prompts: { useCustom: false } }],
    ["customBaseUrls", 3, { customBaseUrls: settingsDefaults().customBaseUrls }],
    ["cachedModelLists", { groq: "x", openai: 5, custom: ["mine"] }, { cachedModelLists: { ...settingsDefaults().cachedModelLists, custom: ["mine"] } }],
    ["savedCustomProviders", {}, { savedCustomProviders: [] }],
    ["savedCustomProviders", [5, { id: "cp_1", name: "Mine", baseUrl: "", apiKey: key, model: "" }], { savedCustomProviders: [{ id: "cp_1", name: "Mine", baseUrl: "", apiKey: "gsk-one", model: "" }] }],
  ])("%s = %j takes its defaults; the keys and the other members load and survive a save", async (member, value, expected) => {
    beginSettingsSession();
    installBridge(protectionHandlers());
    store({ apiKeys: { groq: key }, sourceLang: "German", futureSetting: "kept", [member]: value });
    await prepareSettings();
    expect(loadSettings()).toMatchObject({ apiKeys: { groq: "gsk-one" }, sourceLang: "German", ...expected });

    saveSettings({ targetLang: "French" });
    await settle();
    expect(readRawSettings()).toMatchObject({ apiKeys: { groq: key }, sourceLang: "German", targetLang: "French", futureSetting: "kept" });
    expect(loadSettings()).toMatchObject({ apiKeys: { groq: "gsk-one" }, sourceLang: "German", targetLang: "French" });
  });
});
