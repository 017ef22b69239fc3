// The page-side binding of the log-in launch service, loaded on first use.
import { invoke } from "./bridge";

export function enableAutostart(): Promise<unknown> {
  return invoke("autostart.enable");
}

export function disableAutostart(): Promise<unknown> {
  return invoke("autostart.disable");
}

export function isAutostartEnabled(): Promise<boolean | null> {
  return invoke<boolean>("autostart.is_enabled");
}
