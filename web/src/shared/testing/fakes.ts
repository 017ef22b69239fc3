// Stand-ins for what the shell and the web view give a page, for the shared module's tests.
import { webcrypto } from "node:crypto";
import { vi } from "vitest";
import type { KestroBridge } from "../bridge";

export class MemoryStorage implements Storage {
  private items = new Map<string, string>();
  failWrites = false;
  failReads = false;
  // Writes under these keys fail as a full storage's do.
  refusedKeys = new Set<string>();
  get length(): number {
    return this.items.size;
  }
  clear(): void {
    this.items.clear();
  }
  getItem(key: string): string | null {
    if (this.failReads) throw new Error("SecurityError");
    return this.items.get(key) ?? null;
  }
  key(index: number): string | null {
    return [...this.items.keys()][index] ?? null;
  }
  removeItem(key: string): void {
    this.items.delete(key);
  }
  setItem(key: string, value: string): void {
    if (this.failWrites || this.refusedKeys.has(key)) throw new Error("QuotaExceededError");
    this.items.set(key, String(value));
  }
}

export type CommandHandler = (args: Record<string, unknown>) => unknown;

// A bridge whose commands are answered by the test's handlers; a handler that throws rejects the
// call with the thrown text, as the shell does. Unknown commands reject as the shell would.
export function installBridge(handlers: Record<string, CommandHandler> = {}, label = "main") {
  const calls: { cmd: string; args: Record<string, unknown> | undefined }[] = [];
  const bridge: KestroBridge = {
    label,
    invoke: vi.fn(async (cmd: string, args?: object) => {
      calls.push({ cmd, args: args as Record<string, unknown> | undefined });
      const handler = handlers[cmd];
      if (!handler) throw `command ${cmd} not found`;
      try {
        return await handler((args ?? {}) as Record<string, unknown>);
      } catch (error) {
        throw error instanceof Error ? error.message : error;
      }
    }),
    listen: vi.fn(async () => async () => undefined),
    emit: vi.fn(async () => undefined),
    emitTo: vi.fn(async () => undefined),
  };
  vi.stubGlobal("window", { __KESTRO_BRIDGE__: bridge });
  return { bridge, calls, handlers };
}

// The page storage every test starts with; the cipher too, where the runtime has none global.
export function installStorage(): MemoryStorage {
  const storage = new MemoryStorage();
  vi.stubGlobal("localStorage", storage);
  if (!globalThis.crypto?.subtle) vi.stubGlobal("crypto", webcrypto);
  return storage;
}

// A fake protect_secret: reversible, hex, and different from the plain text.
export function hexOf(text: string): string {
  return [...new TextEncoder().encode(`dpapi:${text}`)].map((b) => b.toString(16).padStart(2, "0")).join("");
}

export function fromHex(hex: string): string {
  const bytes = hex.match(/../g)?.map((pair) => parseInt(pair, 16)) ?? [];
  const text = new TextDecoder().decode(new Uint8Array(bytes));
  if (!text.startsWith("dpapi:")) throw new Error("the data is invalid");
  return text.slice("dpapi:".length);
}

export function protectionHandlers(): Record<string, CommandHandler> {
  return {
    protect_secret: (args) => hexOf(String(args["plaintext"])),
    unprotect_secret: (args) => fromHex(String(args["hex"])),
  };
}

// Lets queued promise work (flushes, their storage writes) run to its end.
export async function settle(): Promise<void> {
  for (let i = 0; i < 20; i++) await new Promise((resolve) => setTimeout(resolve, 0));
}
