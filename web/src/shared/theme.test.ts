import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { followTheme, loadTheme, saveTheme, syncWindowBackground } from "./theme";
import { installBridge, installStorage, type MemoryStorage } from "./testing/fakes";

let storage: MemoryStorage;
let prefersDark: boolean;
let listeners: ((event: { key: string | null }) => void)[];
let canvas: string;
const documentElement = { dataset: {} as Record<string, string> };

beforeEach(() => {
  storage = installStorage();
  prefersDark = false;
  listeners = [];
  canvas = " #1F1F1E ";
  documentElement.dataset = {};
  vi.stubGlobal("matchMedia", (query: string) => ({ matches: query === "(prefers-color-scheme: dark)" && prefersDark }));
  vi.stubGlobal("document", { documentElement });
  vi.stubGlobal("getComputedStyle", () => ({ getPropertyValue: (name: string) => (name === "--canvas" ? canvas : "") }));
  vi.stubGlobal("addEventListener", (type: string, listener: (event: { key: string | null }) => void) => {
    if (type === "storage") listeners.push(listener);
  });
  vi.stubGlobal("removeEventListener", (_type: string, listener: (event: { key: string | null }) => void) => {
    listeners = listeners.filter((l) => l !== listener);
  });
});

afterEach(() => {
  vi.unstubAllGlobals();
});

describe("loadTheme", () => {
  it.each<[string | null, boolean, string]>([
    [null, true, "dark"],
    [null, false, "light"],
    ["dark", false, "dark"],
    ["light", true, "light"],
    ["Dark", true, "dark"], // another case counts as missing
    ["blue", false, "light"],
  ])("stored %j with a dark system %s gives %s", (stored, dark, theme) => {
    if (stored !== null) storage.setItem("kestro_theme", stored);
    prefersDark = dark;
    expect(loadTheme()).toBe(theme);
  });
});

describe("following the main window", () => {
  it("applies the stored theme on notices for its key only, and stops when asked", () => {
    storage.setItem("kestro_theme", "light");
    const stop = followTheme();
    expect(documentElement.dataset["theme"]).toBe("light");
    storage.setItem("kestro_theme", "dark");
    listeners.forEach((l) => l({ key: "kestro_settings_v1" }));
    expect(documentElement.dataset["theme"]).toBe("light");
    listeners.forEach((l) => l({ key: "kestro_theme" }));
    expect(documentElement.dataset["theme"]).toBe("dark");
    storage.clear();
    listeners.forEach((l) => l({ key: null })); // a whole clear changes nothing
    expect(documentElement.dataset["theme"]).toBe("dark");
    prefersDark = false;
    listeners.forEach((l) => l({ key: "kestro_theme" })); // removed: the system decides
    expect(documentElement.dataset["theme"]).toBe("light");
    stop();
    expect(listeners).toHaveLength(0);
  });

  it("still applies a theme whose write storage refuses", () => {
    storage.failWrites = true;
    saveTheme("dark");
    expect(documentElement.dataset["theme"]).toBe("dark");
  });
});

describe("syncWindowBackground", () => {
  it("sends the six-digit --canvas colour and nothing for other forms", async () => {
    const { calls } = installBridge({ "window.set_background_color": () => null });
    await syncWindowBackground();
    expect(calls).toEqual([{ cmd: "window.set_background_color", args: { color: "rgba(31,31,30,1)" } }]);
    for (const other of ["#fff", "#1F1F1EFF", "white", "rgb(1, 2, 3)", ""]) {
      canvas = other;
      await syncWindowBackground();
    }
    expect(calls).toHaveLength(1);
  });

  it("never fails to its caller", async () => {
    installBridge({ "window.set_background_color": () => { throw "Command window.set_background_color not allowed by ACL"; } });
    await expect(syncWindowBackground()).resolves.toBeUndefined();
  });
});
