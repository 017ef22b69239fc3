import { describe, expect, it } from "vitest";
import { settingsDefaults } from "../shared/settings";
import {
  activeProviderName,
  apiKeyProblem,
  baseUrlProblem,
  modelNotes,
  modelOptionLabel,
  newPresetId,
  testOutputTone,
} from "./provider_view";

describe("activeProviderName", () => {
  it.each<[string, string | null, string]>([
    ["a built-in provider", null, "Groq"],
    ["the active preset", "cp_1", "Ollama"],
    ["a preset that is gone", "cp_gone", "Custom"],
  ])("names %s", (_what, presetId, name) => {
    const settings = settingsDefaults();
    settings.savedCustomProviders = [{ id: "cp_1", name: "Ollama", baseUrl: "", apiKey: "", model: "" }];
    settings.activeCustomPresetId = presetId;
    expect(activeProviderName(settings)).toBe(name);
  });
});

describe("modelOptionLabel", () => {
  const latency = { fast: 120, silent: null };
  it.each<[string, string, string]>([
    ["groq", "fast", "fast  ·  120 ms"],
    ["groq", "silent", "silent  ·  no response"],
    ["groq", "untimed", "untimed"],
    ["openai", "fast", "fast"],
  ])("%s %s reads %s", (provider, model, label) => {
    expect(modelOptionLabel(provider as "groq", model, latency)).toBe(label);
  });
});

describe("modelNotes", () => {
  const idle = { isFetchingModels: false, modelFetchError: null, modelLatency: {}, latencyProgress: null };
  it("suggests a refresh for the built-in list", () => {
    expect(modelNotes("groq", ["openai/gpt-oss-120b", "openai/gpt-oss-20b"], idle)).toMatchObject({
      suggested: true,
      refreshToTime: false,
      fastest: null,
    });
  });
  it("names the first timed model of the list as the fastest", () => {
    const notes = modelNotes("groq", ["a", "b"], { ...idle, modelLatency: { a: null, b: 80 } });
    expect(notes.fastest).toEqual({ model: "b", ms: 80 });
  });
  it("asks for a timing refresh for a fetched but untimed groq list", () => {
    expect(modelNotes("groq", ["a", "b"], idle)).toMatchObject({ refreshToTime: true, suggested: false });
    expect(modelNotes("openai", ["a", "b"], idle)).toMatchObject({ refreshToTime: false });
  });
  it("shows the error only once no refresh runs", () => {
    const failed = { ...idle, modelFetchError: "boom" };
    expect(modelNotes("groq", ["a"], failed).error).toBe("boom");
    expect(modelNotes("groq", ["a"], { ...failed, isFetchingModels: true }).error).toBeNull();
  });
});

describe("testOutputTone", () => {
  it.each([
    ["Please enter your OPENAI API key first!", "danger"],
    ["Error: HTTP 500", "danger"],
    ["Translating with AI...", "pending"],
    ["Halo dunia!", "success"],
  ])("%s is %s", (text, tone) => {
    expect(testOutputTone(text)).toBe(tone);
  });
});

describe("apiKeyProblem", () => {
  it.each<[string, boolean]>([
    ["gsk_abc123", false],
    ["  gsk_abc123\n", false],
    ["", false],
    ["gsk_abc 123", true],
    ["gsk_abc\n123", true],
    ["gsk_abc\t123", true],
  ])("%j refused: %s", (key, refused) => {
    expect(apiKeyProblem(key) !== null).toBe(refused);
  });
});

describe("baseUrlProblem", () => {
  it.each<[string, boolean]>([
    ["http://127.0.0.1:11434/v1", false],
    ["https://api.together.xyz/v1", false],
    ["", false],
    ["ftp://host/v1", true],
    ["file:///etc/passwd", true],
    ["localhost:11434/v1", true],
    ["not a url", true],
    ["https://host/v1/chat/completions", true],
    ["https://host/v1/models/", true],
    ["https://host/v1?key=1", true],
  ])("%s refused: %s", (url, refused) => {
    expect(baseUrlProblem(url) !== null).toBe(refused);
  });
});

describe("newPresetId", () => {
  it("joins the time and five base-36 digits of the random fraction", () => {
    expect(newPresetId(1700000000000, 0.5)).toBe("cp_1700000000000_i");
    expect(newPresetId(1, 0.123456789)).toMatch(/^cp_1_[0-9a-z]{5}$/);
  });
});
