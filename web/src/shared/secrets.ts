// API keys in the settings document: inside the shell each is stored as "enc:v2:" + the hex text
// the back end's protect_secret makes for the current user; outside it a legacy scheme with a key
// derived in the page ("enc:v1:" + Base64) takes its place. Protecting is asynchronous while the
// settings load and save synchronously, so each page keeps what it has decrypted and encrypted in
// memory, and a queue of keys waiting for encryption that a background flush works through.
//
// A stored key is never thrown away on the page's behalf: one this page could not decrypt stays as
// stored until the user gives that slot another key, and one kept in an older encrypted form stays
// until its current form has been written.

import { invoke, isInShell } from "./bridge";
import { isRecord, readRawSettings, readSettingsText, unreadableReason, writeRawSettings } from "./settings_document";
import { clearSettingsProblem, reportSettingsProblem } from "./settings_problems";
import { settingsSession, type SettingsSession } from "./settings_session";

// Where a key lives: "key:<provider id>" or "preset:<preset id>".
export type SecretSlot = string;

const CurrentShellPrefix = "enc:v2:";
const LegacyPrefix = "enc:v1:";
const LegacySalt = "Hollow_Tern_Pepper_Mix_8813";
const LegacyIterations = 100_000;

export function isEncrypted(value: unknown): value is string {
  return typeof value === "string" && /^enc:v\d+:/.test(value);
}

export function isCurrentScheme(value: string): boolean {
  return value.startsWith(isInShell() ? CurrentShellPrefix : LegacyPrefix);
}

// ---- the legacy scheme -----------------------------------------------------------------------

function subtle(): SubtleCrypto {
  const crypto = globalThis.crypto;
  if (!crypto?.subtle) throw new Error("the page has no cipher");
  return crypto.subtle;
}

function pageHost(): string {
  const host = globalThis.location?.host;
  return host ? host : "desktop";
}

export async function deriveLegacyKey(): Promise<CryptoKey> {
  const encoder = new TextEncoder();
  const material = await subtle().importKey(
    "raw",
    encoder.encode(LegacySalt + pageHost()),
    "PBKDF2",
    false,
    ["deriveKey"],
  );
  return subtle().deriveKey(
    { name: "PBKDF2", hash: "SHA-256", salt: encoder.encode(LegacySalt), iterations: LegacyIterations },
    material,
    { name: "AES-GCM", length: 256 },
    false,
    ["encrypt", "decrypt"],
  );
}

function bytesToBase64(bytes: Uint8Array): string {
  let binary = "";
  for (let i = 0; i < bytes.length; i += 0x8000) {
    binary += String.fromCharCode(...bytes.subarray(i, i + 0x8000));
  }
  return btoa(binary);
}

function base64ToBytes(text: string): Uint8Array<ArrayBuffer> {
  const binary = atob(text);
  const bytes = new Uint8Array(binary.length);
  for (let i = 0; i < binary.length; i++) bytes[i] = binary.charCodeAt(i);
  return bytes;
}

export async function legacyEncrypt(plain: string): Promise<string> {
  const key = await deriveLegacyKey();
  const iv = globalThis.crypto.getRandomValues(new Uint8Array(12));
  const sealed = new Uint8Array(
    await subtle().encrypt({ name: "AES-GCM", iv }, key, new TextEncoder().encode(plain)),
  );
  const joined = new Uint8Array(iv.length + sealed.length);
  joined.set(iv);
  joined.set(sealed, iv.length);
  return bytesToBase64(joined);
}

export async function legacyDecrypt(text: string): Promise<string> {
  const bytes = base64ToBytes(text);
  const key = await deriveLegacyKey();
  const opened = await subtle().decrypt({ name: "AES-GCM", iv: bytes.subarray(0, 12) }, key, bytes.subarray(12));
  return new TextDecoder().decode(opened);
}

// ---- one value at a time ---------------------------------------------------------------------

function messageOf(error: unknown): string {
  if (error instanceof Error) return error.message || error.name;
  return String(error);
}

// The stored form of a plain key in the current scheme, or why it could not be made (the back
// end's own words: which file or service failed, and how).
async function sealSecret(plain: string): Promise<{ stored: string } | { failure: string }> {
  if (plain === "") return { stored: "" };
  try {
    if (isInShell()) {
      const hex = await invoke<unknown>("protect_secret", { plaintext: plain });
      if (typeof hex === "string" && /^[0-9a-f]+$/.test(hex)) return { stored: CurrentShellPrefix + hex };
      return { failure: "the back end answered no sealed form" };
    }
    return { stored: LegacyPrefix + (await legacyEncrypt(plain)) };
  } catch (error) {
    return { failure: messageOf(error) };
  }
}

// The stored form of a plain key in the current scheme; null when anything fails.
export async function encryptSecret(plain: string): Promise<string | null> {
  const sealed = await sealSecret(plain);
  return "stored" in sealed ? sealed.stored : null;
}

// The plain key of a stored form; an empty text for every failure and every unknown version.
export async function decryptSecret(stored: string): Promise<string> {
  if (!isEncrypted(stored)) return stored;
  try {
    if (stored.startsWith(CurrentShellPrefix)) {
      const plain = await invoke<unknown>("unprotect_secret", {
        hex: stored.slice(CurrentShellPrefix.length),
      });
      return typeof plain === "string" ? plain : "";
    }
    if (stored.startsWith(LegacyPrefix)) return await legacyDecrypt(stored.slice(LegacyPrefix.length));
  } catch {
    // unreadable here: reads as no key
  }
  return "";
}

// ---- what the settings store asks while loading and saving ----------------------------------

export function resolveSecret(slot: SecretSlot, stored: unknown): string {
  const { pendingSecrets, plainByCipher } = settingsSession();
  const queued = pendingSecrets.get(slot);
  if (queued !== undefined) return queued;
  if (typeof stored !== "string" || stored === "") return "";
  if (isEncrypted(stored)) return plainByCipher.get(stored) ?? "";
  return stored;
}

// True when a stored form cannot be read in this page (not decrypted yet, or failed): saving the
// same empty key over it must keep it as stored rather than lose it.
export function isUnreadHere(stored: unknown): stored is string {
  return isEncrypted(stored) && !settingsSession().plainByCipher.get(stored);
}

// The stored form to write for a slot's plain key; a key without one yet is queued and written
// as an empty text until the flush has encrypted it. `previous` is the form stored until now.
export function stageSecret(slot: SecretSlot, plain: string, previous?: unknown): string {
  const { pendingSecrets, plainByCipher, cipherByPlain } = settingsSession();
  if (plain === "" && isUnreadHere(previous) && !pendingSecrets.has(slot)) return previous;
  pendingSecrets.delete(slot);
  if (plain === "") return "";
  const known = cipherByPlain.get(plain);
  if (known !== undefined) return known;
  pendingSecrets.set(slot, plain);
  // A key kept in an older encrypted form stays stored that way until its new form is written.
  if (isEncrypted(previous) && plainByCipher.get(previous) === plain) return previous;
  return "";
}

export function hasPendingSecrets(): boolean {
  return settingsSession().pendingSecrets.size > 0;
}

// A removed preset's queued key is dropped, so no flush writes it.
export function dropPendingPresetsExcept(presetIds: ReadonlySet<string>): void {
  const { pendingSecrets } = settingsSession();
  for (const slot of [...pendingSecrets.keys()]) {
    if (slot.startsWith("preset:") && !presetIds.has(slot.slice("preset:".length))) {
      pendingSecrets.delete(slot);
    }
  }
}

// Writes one slot's stored form into a fresh read of the document, every other member kept. A
// document that cannot be read is left for the settings store to keep aside: throws.
function patchStoredSecret(slot: SecretSlot, stored: string): void {
  if (unreadableReason(readSettingsText()) !== null) throw new Error("the stored settings cannot be read");
  const document = readRawSettings();
  if (slot.startsWith("key:")) {
    const keys = isRecord(document["apiKeys"]) ? { ...document["apiKeys"] } : {};
    keys[slot.slice("key:".length)] = stored;
    document["apiKeys"] = keys;
  } else if (slot.startsWith("preset:")) {
    const id = slot.slice("preset:".length);
    const presets = Array.isArray(document["savedCustomProviders"]) ? document["savedCustomProviders"] : [];
    document["savedCustomProviders"] = presets.map((preset: unknown) =>
      isRecord(preset) && preset["id"] === id ? { ...preset, apiKey: stored } : preset,
    );
  }
  writeRawSettings(document);
}

async function runFlush(session: SettingsSession): Promise<void> {
  const { pendingSecrets, plainByCipher, cipherByPlain } = session;
  for (const [slot, plain] of [...pendingSecrets]) {
    const sealed = await sealSecret(plain);
    if (!("stored" in sealed) || !sealed.stored) {
      // Stays queued, and the next save tries again; until then it lives only in this page.
      reportSettingsProblem({ kind: "unsealed", reason: "failure" in sealed ? sealed.failure : "no sealed form" });
      continue;
    }
    const stored = sealed.stored;
    plainByCipher.set(stored, plain);
    cipherByPlain.set(plain, stored);
    // A save changed or removed this key meanwhile: the newer value wins.
    if (pendingSecrets.get(slot) !== plain) continue;
    try {
      patchStoredSecret(slot, stored);
    } catch (error) {
      // Stays queued for the next save; until then the key is not kept.
      reportSettingsProblem({ kind: "unwritable", reason: messageOf(error) });
      continue;
    }
    pendingSecrets.delete(slot);
  }
}

function startFlush(session: SettingsSession): Promise<void> {
  const flush = runFlush(session).finally(() => {
    if (session.pendingSecrets.size === 0) clearSettingsProblem("unsealed");
    if (session.runningFlush === flush) session.runningFlush = null;
  });
  session.runningFlush = flush;
  return flush;
}

// One flush at a time; a request during one waits for it and then runs once more if keys are
// still queued.
export async function flushPendingSecrets(): Promise<void> {
  const session = settingsSession();
  if (session.runningFlush) {
    await session.runningFlush;
    if (session.pendingSecrets.size === 0) return;
    if (session.runningFlush !== null) return session.runningFlush;
  }
  return startFlush(session);
}

// Decrypts every stored key not known yet into memory; answers whether any value is kept in a
// form other than the current one (a legacy plain key, another scheme or version).
export async function decryptStoredKeys(document: Record<string, unknown>): Promise<boolean> {
  const { plainByCipher, cipherByPlain } = settingsSession();
  const values: string[] = [];
  if (isRecord(document["apiKeys"])) {
    for (const value of Object.values(document["apiKeys"])) values.push(value as string);
  }
  if (Array.isArray(document["savedCustomProviders"])) {
    for (const preset of document["savedCustomProviders"]) {
      if (isRecord(preset)) values.push(preset["apiKey"] as string);
    }
  }
  let rewrite = false;
  for (const value of values) {
    if (typeof value !== "string" || value === "") continue;
    if (!isEncrypted(value) || !isCurrentScheme(value)) rewrite = true;
    if (!isEncrypted(value) || plainByCipher.has(value)) continue;
    const plain = await decryptSecret(value);
    plainByCipher.set(value, plain);
    if (plain !== "" && isCurrentScheme(value)) cipherByPlain.set(plain, value);
  }
  return rewrite;
}
