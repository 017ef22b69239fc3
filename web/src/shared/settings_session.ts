// What one page keeps in memory about the stored settings, shared by the settings store, the
// API-key storage and the problem reports: the keys it has decrypted and sealed, the keys waiting
// to be sealed, how far its first unlock has come, and the problems standing. A page begins one
// at start-up and keeps it until it closes; a test begins a fresh one where a page would open.

import type { AppSettings, SettingsPatch } from "./settings";
import type { SettingsProblem, SettingsProblemKind, SettingsProblemListener } from "./settings_problems";

export type UnlockState = "locked" | "unlocking" | "unlocked";

export interface SettingsSession {
  readonly plainByCipher: Map<string, string>;
  readonly cipherByPlain: Map<string, string>;
  readonly pendingSecrets: Map<string, string>; // slot to plain key, in queueing order
  runningFlush: Promise<void> | null;
  unlockState: UnlockState;
  unlocking: Promise<AppSettings> | null;
  readonly heldPatches: SettingsPatch[];
  readonly problems: Map<SettingsProblemKind, SettingsProblem>;
  readonly problemListeners: Set<SettingsProblemListener>;
}

function newSession(): SettingsSession {
  return {
    plainByCipher: new Map(),
    cipherByPlain: new Map(),
    pendingSecrets: new Map(),
    runningFlush: null,
    unlockState: "locked",
    unlocking: null,
    heldPatches: [],
    problems: new Map(),
    problemListeners: new Set(),
  };
}

let current: SettingsSession | null = null;

// Starts the page's memory of its settings afresh: nothing decrypted, nothing queued, locked,
// no problems and no listeners.
export function beginSettingsSession(): void {
  current = newSession();
}

// The page's session; one that reads its settings before its start-up has begun one gets one
// then.
export function settingsSession(): SettingsSession {
  current ??= newSession();
  return current;
}
