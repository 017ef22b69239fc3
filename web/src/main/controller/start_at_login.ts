// Changing start at log-in through the log-in launch service. A refusal is reported, never
// taken for success, and the switch then shows what the system really has.
import { isInShell } from "../../shared/bridge";
import type { AddLog } from "./context";

export interface AutostartPort {
  enable(): Promise<unknown>;
  disable(): Promise<unknown>;
  isEnabled(): Promise<boolean | null>;
}

export type StartAtLoginChange = { ok: true; enabled: boolean } | { ok: false; enabled: boolean; error: string };

async function loadPort(): Promise<AutostartPort> {
  const binding = await import("../../shared/autostart");
  return { enable: binding.enableAutostart, disable: binding.disableAutostart, isEnabled: binding.isAutostartEnabled };
}

function errorText(error: unknown): string {
  return error instanceof Error ? error.message : String(error);
}

export async function changeStartAtLogin(
  wanted: boolean,
  previous: boolean,
  port?: AutostartPort,
): Promise<StartAtLoginChange> {
  // Outside the shell there is nothing to change; the page behaves as if it had worked.
  if (!port && !isInShell()) return { ok: true, enabled: wanted };
  let service: AutostartPort;
  try {
    service = port ?? (await loadPort());
    await (wanted ? service.enable() : service.disable());
    return { ok: true, enabled: wanted };
  } catch (error) {
    const failure = errorText(error);
    let enabled = previous;
    try {
      const actual = await (port ?? (await loadPort())).isEnabled();
      if (typeof actual === "boolean") enabled = actual;
    } catch {
      // the service cannot even tell: the switch stays where it was before the click
    }
    return { ok: false, enabled, error: failure };
  }
}

export interface StartAtLoginPorts {
  // The stored switch: set at once on the click, and back to what the system has on a refusal.
  setEnabled: (enabled: boolean) => void;
  // The problem shown under the switch until a change works.
  showProblem: (text: string | null) => void;
  addLog: AddLog;
  // The log-in launch service; the shell's when absent.
  autostart?: AutostartPort;
}

// The Preferences switch: shows the new state at once, and rolls it back with the reason when
// the system refuses.
export async function switchStartAtLogin(wanted: boolean, previous: boolean, ports: StartAtLoginPorts): Promise<void> {
  ports.setEnabled(wanted);
  const change = await changeStartAtLogin(wanted, previous, ports.autostart);
  if (change.ok) {
    ports.showProblem(null);
    ports.addLog(`Start at log-in ${wanted ? "enabled" : "disabled"}`, "info");
    return;
  }
  ports.setEnabled(change.enabled);
  const text = `Could not ${wanted ? "enable" : "disable"} Start at log-in: ${change.error}`;
  ports.showProblem(text);
  ports.addLog(text, "error");
}
