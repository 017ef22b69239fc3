// The stored settings document as it is: read and written whole under one local-storage key.
// The settings store and the API-key storage both go through here; neither caches it.

export const SettingsStorageKey = "kestro_settings_v1";
// Where a stored document that could not be read is kept before anything is written over it:
// this key, or this key followed by "-2", "-3"… when an earlier copy of other text is there.
export const UnreadableCopyKey = "kestro_settings_v1.unreadable";
const UnreadableCopySlots = 20;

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

// The stored text (null when there is none), or why storage could not be read at all.
export function readStoredText(): { text: string | null } | { failure: string } {
  try {
    return { text: storage()?.getItem(SettingsStorageKey) ?? null };
  } catch (error) {
    return { failure: error instanceof Error ? error.message || error.name : String(error) };
  }
}

function kindOf(value: unknown): string {
  if (value === null) return "null";
  if (Array.isArray(value)) return "a list";
  return typeof value === "string" ? "a text" : `a ${typeof value}`;
}

// Why a stored text is no settings document, or null when it is one (or there is none).
export function unreadableReason(text: string | null): string | null {
  if (!text) return null;
  let parsed: unknown;
  try {
    parsed = JSON.parse(text);
  } catch (error) {
    return `it is not JSON: ${error instanceof Error ? error.message : String(error)}`;
  }
  return isRecord(parsed) ? null : `it holds ${kindOf(parsed)} where the settings record belongs`;
}

// Copies a text that could not be read to the first copy slot that is free or already holds the
// same text, and answers that slot's key. Throws when storage refuses the copy.
export function keepUnreadableCopy(text: string): string {
  const store = storage();
  if (!store) throw new Error("local storage is not available");
  let key = UnreadableCopyKey;
  for (let slot = 1; slot <= UnreadableCopySlots; slot++) {
    key = slot === 1 ? UnreadableCopyKey : `${UnreadableCopyKey}-${slot}`;
    const kept = store.getItem(key);
    if (kept === text) return key;
    if (kept === null) break;
  }
  // Every slot holds another copy: the last one gives way, the first ones stay.
  store.setItem(key, text);
  return key;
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
