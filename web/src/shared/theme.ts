// The window theme all three pages follow: stored under "kestro_theme" in the storage the pages
// share, applied as data-theme on the document element, picked up by the overlay and review pages
// when the main window changes it, and mirrored into the main window's native background.

export type WindowTheme = "light" | "dark";

export const ThemeStorageKey = "kestro_theme";

export function systemTheme(): WindowTheme {
  try {
    return globalThis.matchMedia?.("(prefers-color-scheme: dark)").matches ? "dark" : "light";
  } catch {
    return "light";
  }
}

export function loadTheme(): WindowTheme {
  try {
    const stored = globalThis.localStorage?.getItem(ThemeStorageKey);
    if (stored === "light" || stored === "dark") return stored;
  } catch {
    // unreadable storage: the system decides
  }
  return systemTheme();
}

export function applyTheme(theme: WindowTheme, doc: Document = document): void {
  doc.documentElement.dataset["theme"] = theme;
}

export function saveTheme(theme: WindowTheme): void {
  try {
    globalThis.localStorage?.setItem(ThemeStorageKey, theme);
  } catch {
    // the other pages keep their theme; this one still changes
  }
  applyTheme(theme);
}

// Reads the six-digit hex colour of --canvas and gives it to the page's own window. Never fails.
export async function syncWindowBackground(): Promise<void> {
  try {
    const canvas = getComputedStyle(document.documentElement).getPropertyValue("--canvas").trim();
    const hex = /^#([0-9a-fA-F]{2})([0-9a-fA-F]{2})([0-9a-fA-F]{2})$/.exec(canvas);
    if (!hex) return;
    const [red, green, blue] = hex.slice(1).map((pair) => parseInt(pair, 16)) as [number, number, number];
    const { setWindowBackgroundColor } = await import("./window_background");
    await setWindowBackgroundColor(red, green, blue);
  } catch {
    // the background stays as it was
  }
}

// Applies the stored theme now and whenever another page changes it; answers how to stop.
export function followTheme(): () => void {
  applyTheme(loadTheme());
  const onStorage = (event: StorageEvent) => {
    if (event.key === ThemeStorageKey) applyTheme(loadTheme());
  };
  globalThis.addEventListener?.("storage", onStorage);
  return () => globalThis.removeEventListener?.("storage", onStorage);
}
