// The texts the window frame, the Dashboard, the Preferences page and the prompt editor derive
// from state.
import { describe, expect, it } from "vitest";
import type { UpdateState } from "./controller/context";
import { runButtonDisabled, runButtonLabel, secondsLeft } from "./dashboard_run";
import { busyBadgeText, navigationTo, pageEntry, shownPageId } from "./main_pages";
import { TranslateWarning, longPromptNote, translateWarning } from "./prompt_view";
import { headerUpdateText, noticeTitle, updateStatusText } from "./update_texts";
import { chooseOnboardingProvider } from "./onboarding_copy";
import { settingsDefaults } from "../shared/settings";

describe("navigation", () => {
  it("opens on the Dashboard and keeps the last settings page behind it", () => {
    expect(shownPageId(false, "providers")).toBe("dashboard");
    expect(shownPageId(true, "language")).toBe("language");
    expect(navigationTo("dashboard")).toEqual({ showSettings: false });
    expect(navigationTo("prompts")).toEqual({ showSettings: true, activeTab: "prompts" });
  });
  it("titles an unknown page as the Dashboard", () => {
    expect(pageEntry("language")).toMatchObject({ title: "Preferences", sub: "Languages, appearance and startup" });
    expect(pageEntry("nowhere").title).toBe("Dashboard");
  });
  it.each<[boolean, number, string]>([
    [true, 1.234, "Working 1.2s"],
    [true, 0, "Working 0.0s"],
    [false, 7, "Ready"],
  ])("busy %s at %s s reads %s", (busy, seconds, text) => {
    expect(busyBadgeText(busy, seconds)).toBe(text);
  });
});

describe("run buttons", () => {
  it.each<[string, "replace" | "popup", { action: "replace" | "popup"; left: number } | null, boolean, string, boolean]>([
    ["idle", "replace", null, false, "Run in 3s", false],
    ["own countdown", "replace", { action: "replace", left: 2 }, false, "Switch to your app… 2", false],
    ["the other card's countdown", "popup", { action: "replace", left: 2 }, false, "Run in 3s", true],
    ["a run in progress", "popup", null, true, "Working…", true],
  ])("%s", (_what, action, countdown, busy, label, disabled) => {
    expect(runButtonLabel(action, countdown, busy)).toBe(label);
    expect(runButtonDisabled(action, countdown, busy)).toBe(disabled);
  });
});

describe("countdown", () => {
  it.each<[number, number]>([
    [0, 3],
    [999, 3],
    [1001, 2],
    [2001, 1],
    [3000, 0],
    [4500, 0],
  ])("%i ms after the click, %i s are left", (elapsed, left) => {
    expect(secondsLeft(3000, elapsed)).toBe(left);
  });
});

describe("update texts", () => {
  const available: UpdateState = { status: "available", info: { version: "0.4.0", notes: "" } };
  it.each<[string, UpdateState, string, string, string]>([
    ["available", available, "Update 0.4.0", "Kestro 0.4.0 available", "Version 0.4.0 is ready to install."],
    ["installing at 0.75", { status: "installing", progress: 0.75 }, "Updating…", "Updating 75%", "Downloading… 75%"],
    ["installing at 0.426", { status: "installing", progress: 0.426 }, "Updating…", "Updating 43%", "Downloading… 43%"],
    ["installing, size unknown", { status: "installing", progress: null }, "Updating…", "Updating…", "Downloading…"],
  ])("%s", (_what, update, badge, notice, status) => {
    expect(headerUpdateText(update)).toBe(badge);
    expect(noticeTitle(update)).toBe(notice);
    expect(updateStatusText(update)).toBe(status);
  });
  it.each<[UpdateState, string]>([
    [{ status: "idle" }, "Updates are signed and verified before they install."],
    [{ status: "checking" }, "Checking…"],
    [{ status: "latest" }, "You have the latest version."],
    [{ status: "error", message: "HTTP 404" }, "Could not check for updates: HTTP 404"],
    [{ status: "error", message: "HTTP 404", failed: "check" }, "Could not check for updates: HTTP 404"],
    [{ status: "error", message: "the update's signature does not match", failed: "install" },
      "Could not install the update: the update's signature does not match"],
    [{ status: "available", info: { version: "0.4.0", notes: "", installable: false } },
      "Version 0.4.0 is available. The package manager that installed Kestro updates it."],
    [{ status: "off" }, "Updates come from where Kestro was installed, such as your package manager."],
  ])("status %j", (update, text) => {
    expect(updateStatusText(update)).toBe(text);
  });
});

describe("translate prompt warning", () => {
  it.each<[string, boolean, string | undefined, boolean]>([
    ["custom prompt without a target variable", true, "Translate this.", true],
    ["cleared prompt", true, "", true],
    ["blanks inside the braces", true, "Into {{ targetLang }}.", true],
    ["target language variable", true, "Into {{targetLang}}.", false],
    ["target instruction variable", true, "{{targetInstruction}}", false],
    ["custom prompts off", false, "Translate this.", false],
    ["nothing stored", true, undefined, false],
  ])("%s", (_what, useCustom, translate, warns) => {
    const prompts = translate === undefined ? { useCustom } : { useCustom, translate };
    expect(translateWarning(prompts)).toBe(warns ? TranslateWarning : null);
  });
  it("notes a pasted prompt of 100 000 characters", () => {
    expect(longPromptNote("x".repeat(100_000))).toMatch(/100,000 characters/);
    expect(longPromptNote("x".repeat(2000))).toBeNull();
  });
});

describe("quick-start provider choice", () => {
  it("ends an active custom preset when a built-in provider is chosen, keeps it for custom", () => {
    const copy = { ...settingsDefaults(), activeProvider: "custom" as const, activeCustomPresetId: "cp_1" };
    expect(chooseOnboardingProvider(copy, "groq")).toMatchObject({ activeProvider: "groq", activeCustomPresetId: null });
    expect(chooseOnboardingProvider(copy, "custom")).toMatchObject({ activeCustomPresetId: "cp_1" });
  });
});
