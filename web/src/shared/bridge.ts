// Typed access to the bridge the shell injects into every page at document start. Outside the
// shell (a plain browser, the Vite dev server, unit tests) every call is a harmless no-op that
// answers null, so pages can render without special cases.

export type Unlisten = () => Promise<void>;

export interface KestroBridge {
  // Rejects with the shell's error text (a string, not an Error).
  invoke(cmd: string, args?: object): Promise<unknown>;
  listen(event: string, handler: (payload: unknown) => void): Promise<Unlisten>;
  emit(event: string, payload?: unknown): Promise<void>;
  emitTo(label: string, event: string, payload?: unknown): Promise<void>;
  // The label of the window this page is shown in.
  readonly label: string;
}

declare global {
  interface Window {
    __KESTRO_BRIDGE__?: KestroBridge;
  }
}

// Looked up on each call rather than cached at import time: the bridge belongs to the document
// and tests swap it in and out.
function bridge(): KestroBridge | undefined {
  return globalThis.window?.__KESTRO_BRIDGE__;
}

export function isInShell(): boolean {
  return bridge() !== undefined;
}

// The window's label, or null outside the shell.
export function windowLabel(): string | null {
  return bridge()?.label ?? null;
}

// The command's answer; null outside the shell. Inside it, a failing command rejects with the
// shell's error text.
export function invoke<T = unknown>(cmd: string, args?: object): Promise<T | null> {
  const b = bridge();
  if (!b) return Promise.resolve(null);
  return (args === undefined ? b.invoke(cmd) : b.invoke(cmd, args)) as Promise<T>;
}

const noUnlisten: Unlisten = () => Promise.resolve();

export function listen<T = unknown>(event: string, handler: (payload: T) => void): Promise<Unlisten> {
  const b = bridge();
  if (!b) return Promise.resolve(noUnlisten);
  // The shell delivers whatever JSON the sender emitted; the type parameter is the caller's
  // promise about that sender, as with invoke.
  return b.listen(event, handler as (payload: unknown) => void);
}

export function emit(event: string, payload?: unknown): Promise<void> {
  const b = bridge();
  if (!b) return Promise.resolve();
  return payload === undefined ? b.emit(event) : b.emit(event, payload);
}

export function emitTo(label: string, event: string, payload?: unknown): Promise<void> {
  const b = bridge();
  if (!b) return Promise.resolve();
  return payload === undefined ? b.emitTo(label, event) : b.emitTo(label, event, payload);
}
