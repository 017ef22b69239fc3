// Wrappers over the program's commands for pages that read or change its state. A failed or
// unavailable command answers null, so pages show an empty state instead of handling errors;
// the failure still goes to the console for whoever inspects the page.

import { invoke, isInShell as bridgeIsInShell } from "./bridge";

// Whether commands can answer at all: false in a plain browser, where every call answers null.
export function isInShell(): boolean {
  return bridgeIsInShell();
}

export async function callCommand<T = unknown>(name: string, args?: object): Promise<T | null> {
  try {
    return await invoke<T>(name, args);
  } catch (error) {
    console.warn(`command ${name} failed: ${String(error)}`);
    return null;
  }
}
