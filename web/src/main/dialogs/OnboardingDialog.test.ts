// @vitest-environment happy-dom
// The quick-start dialog over the real settings store and a fake back end: what each opening
// starts from, and what finishing stores.
import { h, render } from "preact";
import { act } from "preact/test-utils";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { beginSettingsSession } from "../../shared/settings_session";
import { loadSettings, prepareSettings, readRawSettings, saveSettings, type SettingsPatch } from "../../shared/settings";
import { installBridge, installStorage, protectionHandlers } from "../../shared/testing/fakes";
import { OnboardingProviders } from "../onboarding_copy";
import { ProvidersPage } from "../pages/ProvidersPage";
import { accessibleDescription, accessibleName } from "../testing/accessible_name";
import { fakeContext } from "../testing/fake_context";
import { OnboardingDialog } from "./OnboardingDialog";

let root: HTMLElement;
let completed: ReturnType<typeof vi.fn>;

async function settle() {
  for (let i = 0; i < 20; i++) await act(async () => new Promise((resolve) => setTimeout(resolve, 0)));
}

async function open(isOpen = true) {
  const save = (patch: SettingsPatch) => void saveSettings(patch);
  await act(async () => render(h(OnboardingDialog, { isOpen, settings: loadSettings(), save, onComplete: completed }), root));
  await settle();
}

const $ = <T extends HTMLElement = HTMLElement>(selector: string) => root.querySelector<T>(selector);

async function click(selector: string) {
  await act(async () => $(selector)!.click());
  await settle();
}

async function typeKey(text: string) {
  const field = $<HTMLInputElement>("#onboarding-key")!;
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
  completed = vi.fn();
  root = document.createElement("div");
  document.body.append(root);
});

afterEach(() => {
  render(null, root);
  root.remove();
  vi.unstubAllGlobals();
});

describe("OnboardingDialog", () => {
  it("stores the typed key protected, and the finish with the chosen provider", async () => {
    await open();
    await click("#onboarding-next");
    await click('.tile[data-provider="openai"]');
    expect($("#onboarding")!.textContent).not.toContain("free tier");
    await typeKey("sk-typed");
    await click("#onboarding-next");
    await click("#onboarding-finish");
    expect(completed).toHaveBeenCalledOnce();
    const stored = readRawSettings() as { apiKeys: Record<string, string> } & Record<string, unknown>;
    expect(stored["hasCompletedOnboarding"]).toBe(true);
    expect(stored["activeProvider"]).toBe("openai");
    expect(stored["apiKeys"]["openai"]).toMatch(/^enc:v2:[0-9a-f]+$/);
    expect(loadSettings().apiKeys.openai).toBe("sk-typed");
  });

  it("refuses a pasted key with a blank inside and keeps the stored one", async () => {
    saveSettings({ apiKeys: { ...loadSettings().apiKeys, groq: "gsk-good" } });
    await settle();
    await open();
    await click("#onboarding-next");
    await typeKey("gsk-one gsk-two");
    expect($("#onboarding .field-error")?.textContent).toContain("no spaces or line breaks");
    await click("#onboarding-next");
    await click("#onboarding-finish");
    expect(loadSettings().apiKeys.groq).toBe("gsk-good");
  });

  it("keeps a refused key in the field as typed until another provider is chosen", async () => {
    saveSettings({ apiKeys: { ...loadSettings().apiKeys, groq: "gsk-good", openai: "sk-stored" } });
    await settle();
    await open();
    await click("#onboarding-next");
    await typeKey("gsk-one gsk-two");
    expect($<HTMLInputElement>("#onboarding-key")!.value).toBe("gsk-one gsk-two");
    await click('.tile[data-provider="openai"]');
    expect([$<HTMLInputElement>("#onboarding-key")!.value, $("#onboarding .field-error")]).toEqual(["sk-stored", null]);
    await click('.tile[data-provider="groq"]');
    expect($<HTMLInputElement>("#onboarding-key")!.value).toBe("gsk-good");
  });

  it("starts each opening at step 1 with the stored key, not the text of an earlier opening", async () => {
    saveSettings({ apiKeys: { ...loadSettings().apiKeys, groq: "gsk-stored" } });
    await settle();
    await open();
    await click("#onboarding-next");
    await typeKey("gsk-stored two");
    await open(false);
    await open(true);
    expect($("#onboarding-steps")?.getAttribute("aria-label")).toBe("Step 1 of 3");
    await click("#onboarding-next");
    expect($<HTMLInputElement>("#onboarding-key")!.value).toBe("gsk-stored");
  });

  it("skipping at step 1 changes no key", async () => {
    await open();
    await click("#onboarding-skip");
    expect(completed).toHaveBeenCalledOnce();
    expect(loadSettings()).toMatchObject({ hasCompletedOnboarding: true, activeProvider: "groq" });
    expect(loadSettings().apiKeys.groq).toBe("");
  });
});

describe("the quick-start key field, as a screen reader is given it", () => {
  it("is named by its label alone, with the Groq hint as its description", async () => {
    await open();
    await click("#onboarding-next");
    await click('.tile[data-provider="groq"]');
    await typeKey("gsk-typed");
    const field = $("#onboarding-key")!;
    expect(accessibleName(field)).toBe("Groq API key");
    expect(accessibleDescription(field)).toBe("Groq has a free tier and very fast responses, a good place to start.");
  });
});

describe("the guide beside the Providers page", () => {
  it.each(OnboardingProviders)("asks for a %s key in the same words", async (provider) => {
    await open();
    await click("#onboarding-next");
    await click(`.tile[data-provider="${provider}"]`);
    const asked = $<HTMLInputElement>("#onboarding-key")!.placeholder;

    const page = document.createElement("div");
    document.body.append(page);
    const settings = { ...loadSettings(), activeProvider: provider, activeCustomPresetId: null };
    await act(async () => render(h(ProvidersPage, { ctx: fakeContext({ settings }) }), page));
    const onPage = page.querySelector<HTMLInputElement>("#api-key")!.placeholder;
    render(null, page);
    page.remove();

    expect(asked).toBe(onPage);
    if (provider === "custom") expect(asked).toBe("Optional");
  });
});

describe("the steps of the guide", () => {
  it("keeps the steps not shown out of reach: Tab goes round the shown step's controls only", async () => {
    await open();
    const hidden = [...root.querySelectorAll<HTMLElement>(".onboarding-step")].filter((step) => step.dataset["active"] !== "true");
    expect(hidden).toHaveLength(2);
    for (const step of hidden) expect(step.hasAttribute("inert")).toBe(true);

    const skip = $("#onboarding-skip")!;
    skip.focus();
    const event = new KeyboardEvent("keydown", { key: "Tab", code: "Tab", shiftKey: true, bubbles: true, cancelable: true });
    skip.dispatchEvent(event);
    expect(event.defaultPrevented).toBe(true);
    expect(document.activeElement?.id).toBe("onboarding-next");

    await click("#onboarding-next");
    expect($("#onboarding")!.getAttribute("aria-labelledby")).toBe("onboarding-step-2");
    expect($('.onboarding-step[data-active="true"] #onboarding-key')).not.toBeNull();
  });
});
