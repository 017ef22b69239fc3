// Changing start at log-in through the log-in launch service. A refusal is reported, never
// taken for success, and the switch then shows what the system really has.
import { isInShell } from "../../shared/bridge";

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
