// Key storage against a fake bridge: what the document holds at each step, and what the page
// answers meanwhile.
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { legacyEncrypt } from "./secrets";
import { beginSettingsSession } from "./settings_session";
import { loadSettings, prepareSettings, readRawSettings, saveSettings } from "./settings";
import { SettingsStorageKey } from "./settings_document";
import {
  hexOf,
  installBridge,
  installStorage,
  protectionHandlers,
  settle,
  type MemoryStorage,
} from "./testing/fakes";

let storage: MemoryStorage;

function store(document: unknown): void {
  storage.setItem(SettingsStorageKey, JSON.stringify(document));
}

function storedKeys(): Record<string, string> {
  return readRawSettings()["apiKeys"] as Record<string, string>;
}

const preset = (id: string, apiKey: string) => ({ id, name: id, baseUrl: "http://x/v1", apiKey, model: "" });

beforeEach(() => {
  storage = installStorage();
  beginSettingsSession();
});

afterEach(() => {
  vi.unstubAllGlobals();
});

describe("inside the shell", () => {
  it("stores a new key as enc:v2 once the flush has run, and answers it plain throughout", async () => {
    const { calls } = installBridge(protectionHandlers());
    await prepareSettings();
    saveSettings({ apiKeys: { groq: "gsk-one" } });
    expect(storedKeys()["groq"]).toBe(""); // queued, not written in plain
    expect(loadSettings().apiKeys.groq).toBe("gsk-one");
    await settle();
    expect(storedKeys()["groq"]).toBe("enc:v2:" + hexOf("gsk-one"));
    expect(loadSettings().apiKeys.groq).toBe("gsk-one");
    expect(calls.filter((c) => c.cmd === "protect_secret")).toHaveLength(1);
  });

  it("rewrites legacy plain and enc:v1 keys at unlock", async () => {
    installBridge(protectionHandlers());
    const v1 = "enc:v1:" + (await legacyEncrypt("sk-v1"));
    store({ apiKeys: { groq: "gsk-plain", openai: v1 } });
    const unlocked = prepareSettings();
    await unlocked;
    expect(storedKeys()["groq"]).toBe("enc:v2:" + hexOf("gsk-plain"));
    expect(storedKeys()["openai"]).toBe("enc:v2:" + hexOf("sk-v1"));
    expect(loadSettings().apiKeys).toMatchObject({ groq: "gsk-plain", openai: "sk-v1" });
    expect(JSON.stringify(readRawSettings())).not.toContain("gsk-plain");
  });

  it("keeps an enc:v1 key stored until its new form is written", async () => {
    let release: ((hex: string) => void) | undefined;
    installBridge({
      ...protectionHandlers(),
      protect_secret: () => new Promise<string>((resolve) => (release = resolve)),
    });
    const v1 = "enc:v1:" + (await legacyEncrypt("sk-v1"));
    store({ apiKeys: { openai: v1 } });
    const unlocked = prepareSettings();
    await vi.waitFor(() => expect(release).toBeDefined());
    expect(storedKeys()["openai"]).toBe(v1);
    release?.(hexOf("sk-v1"));
    await unlocked;
    expect(storedKeys()["openai"]).toBe("enc:v2:" + hexOf("sk-v1"));
  });

  it("never throws away a key it cannot read: other versions and failed decryptions stay stored", async () => {
    installBridge(protectionHandlers());
    const unreadable = "enc:v2:" + "00ff";
    store({ apiKeys: { groq: "enc:v3:abcdef", openai: unreadable }, savedCustomProviders: [preset("cp_1", unreadable)] });
    await prepareSettings();
    expect(loadSettings().apiKeys).toMatchObject({ groq: "", openai: "" });
    saveSettings({ targetLang: "German" });
    saveSettings({ savedCustomProviders: loadSettings().savedCustomProviders });
    await settle();
    expect(storedKeys()).toMatchObject({ groq: "enc:v3:abcdef", openai: unreadable });
    expect((readRawSettings()["savedCustomProviders"] as { apiKey: string }[])[0]?.apiKey).toBe(unreadable);
    // Until the user gives that slot a key of their own.
    saveSettings({ apiKeys: { openai: "sk-new" } });
    await settle();
    expect(storedKeys()["openai"]).toBe("enc:v2:" + hexOf("sk-new"));
  });

  it("keeps a key working while protect_secret fails, and retries with every save", async () => {
    const { calls } = installBridge({
      ...protectionHandlers(),
      protect_secret: () => {
        throw new Error("protection is not available");
      },
    });
    await prepareSettings();
    saveSettings({ apiKeys: { groq: "gsk-one" } });
    await settle();
    expect(storedKeys()["groq"]).toBe("");
    expect(loadSettings().apiKeys.groq).toBe("gsk-one");
    saveSettings({ targetLang: "German" });
    await settle();
    expect(calls.filter((c) => c.cmd === "protect_secret").length).toBe(2);
    expect(JSON.stringify(readRawSettings())).not.toContain("gsk-one");
  });

  it("stores only the second of two quick changes", async () => {
    const pending: (() => void)[] = [];
    installBridge({
      ...protectionHandlers(),
      protect_secret: (args) =>
        new Promise<string>((resolve) => pending.push(() => resolve(hexOf(String(args["plaintext"]))))),
    });
    await prepareSettings();
    saveSettings({ apiKeys: { groq: "first" } });
    saveSettings({ apiKeys: { groq: "second" } });
    while (pending.length > 0 || (await settle(), pending.length > 0)) pending.shift()?.();
    await settle();
    expect(storedKeys()["groq"]).toBe("enc:v2:" + hexOf("second"));
    expect(loadSettings().apiKeys.groq).toBe("second");
  });

  it("drops a removed preset's queued key, and reuses the stored form of an equal key", async () => {
    const { calls } = installBridge(protectionHandlers());
    await prepareSettings();
    saveSettings({ savedCustomProviders: [preset("cp_1", "sk-preset")] });
    saveSettings({ savedCustomProviders: [] });
    await settle();
    expect(readRawSettings()["savedCustomProviders"]).toEqual([]);

    saveSettings({ apiKeys: { groq: "same" } });
    await settle();
    const protections = calls.filter((c) => c.cmd === "protect_secret").length;
    saveSettings({ apiKeys: { openai: "same" } });
    expect(storedKeys()["openai"]).toBe("enc:v2:" + hexOf("same"));
    expect(calls.filter((c) => c.cmd === "protect_secret")).toHaveLength(protections);
  });

  it("holds a save made before the unlock has finished until after it", async () => {
    let release: (plain: string) => void = () => {};
    installBridge({
      ...protectionHandlers(),
      unprotect_secret: () => new Promise<string>((resolve) => (release = resolve)),
    });
    const stored = "enc:v2:" + hexOf("gsk-kept");
    store({ apiKeys: { groq: stored } });
    const unlocked = prepareSettings();
    const early = saveSettings({ targetLang: "German" });
    expect(early.targetLang).toBe("German");
    expect(readRawSettings()["targetLang"]).toBeUndefined(); // not written yet
    release("gsk-kept");
    await unlocked;
    expect(readRawSettings()).toMatchObject({ targetLang: "German", apiKeys: { groq: stored } });
  });
});

describe("outside the shell", () => {
  it("uses the legacy scheme, and reads enc:v2 as no key", async () => {
    store({ apiKeys: { groq: "gsk-plain", openai: "enc:v2:00ff" } });
    await prepareSettings();
    const groq = storedKeys()["groq"] as string;
    expect(groq).toMatch(/^enc:v1:[A-Za-z0-9+/]+=*$/);
    expect(loadSettings().apiKeys).toMatchObject({ groq: "gsk-plain", openai: "" });
    expect(storedKeys()["openai"]).toBe("enc:v2:00ff");
  });
});
