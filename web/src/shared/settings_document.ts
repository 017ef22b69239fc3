// The stored settings document as it is: read and written whole under one local-storage key.
// The settings store and the API-key storage both go through here; neither caches it.

export const SettingsStorageKey = "kestro_settings_v1";

export type RawSettings = Record<string, unknown>;

export function isRecord(value: unknown): value is Record<string, unknown> {
  return typeof value === "object" && value !== null && !Array.isArray(value);
}

function storage(): Storage | undefined {
  return globalThis.localStorage;
}

// The stored text, or null when there is none or storage cannot be read.
export function readSettingsText(): string | null {
  try {
    return storage()?.getItem(SettingsStorageKey) ?? null;
  } catch {
    return null;
  }
}

// The document exactly as stored; an empty object when there is none or it cannot be parsed.
export function readRawSettings(): RawSettings {
  const text = readSettingsText();
  if (!text) return {};
  try {
    const parsed: unknown = JSON.parse(text);
    return isRecord(parsed) ? parsed : {};
  } catch {
    return {};
  }
}

// Throws when storage refuses the write (full, or not available at all).
export function writeRawSettings(document: RawSettings): void {
  const store = storage();
  if (!store) throw new Error("local storage is not available");
  store.setItem(SettingsStorageKey, JSON.stringify(document));
}
