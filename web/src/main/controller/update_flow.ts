// Update checks and installs over the UpdateState record: the skip rule of the automatic checks,
// the log lines and the state after each outcome. Free of the shell, so tests drive it with
// fakes; the hook in updates.ts wires it to the page.

import type { AddLog, UpdateInfo, UpdateState } from "./context";

export interface UpdateFlowPorts {
  addLog: AddLog;
  // The present state (a cell that follows every change), and the setter that replaces it.
  getState: () => UpdateState;
  setState: (state: UpdateState) => void;
  query: () => Promise<UpdateInfo | null>;
  install: (onProgress: (progress: number | null) => void) => Promise<void>;
}

function messageOf(error: unknown): string {
  return error instanceof Error ? error.message : String(error);
}

const BusyForTimers = new Set(["available", "installing", "checking"]);

// The update service ends its own check within a minute (its deadline). Should no answer come
// at all, the check is given up here, so that "checking" cannot hold off every later automatic
// check until a restart.
export const CheckGiveUpMs = 120_000;
export const CheckGivenUpMessage = "the update service did not answer within 2 minutes";

// The query's answer, or its failure once CheckGiveUpMs have passed without one.
async function answerInTime<T>(query: Promise<T>): Promise<T> {
  let timer: ReturnType<typeof setTimeout> | undefined;
  const giveUp = new Promise<never>((_resolve, reject) => {
    timer = setTimeout(() => reject(new Error(CheckGivenUpMessage)), CheckGiveUpMs);
  });
  try {
    return await Promise.race([query, giveUp]);
  } finally {
    clearTimeout(timer);
  }
}

export async function checkUpdates(ports: UpdateFlowPorts, manual: boolean): Promise<void> {
  const status = ports.getState().status;
  // A build without an update address never checks.
  if (status === "off") return;
  if (!manual && BusyForTimers.has(status)) return;
  // This check's own state: once another check has replaced it, this one's late answer is
  // dropped rather than written over the newer outcome.
  const checking: UpdateState = { status: "checking" };
  ports.setState(checking);
  const current = () => ports.getState() === checking;
  try {
    const info = await answerInTime(ports.query());
    if (!current()) return;
    if (info) {
      ports.setState({ status: "available", info });
      ports.addLog(`Kestro ${info.version} is available — install it from Preferences`, "info");
    } else {
      ports.setState({ status: "latest" });
      if (manual) ports.addLog("Kestro is up to date", "info");
    }
  } catch (error) {
    if (!current()) return;
    const message = messageOf(error);
    ports.setState({ status: "error", message, failed: "check" });
    ports.addLog(`Update check failed: ${message}`, manual ? "error" : "info");
  }
}

export async function installAvailableUpdate(ports: UpdateFlowPorts): Promise<void> {
  const current = ports.getState();
  if (current.status !== "available" || !current.info) return;
  // The package manager that installed it updates a program this user cannot replace.
  if (current.info.installable === false) return;
  const info = current.info;
  ports.setState({ status: "installing", info, progress: null });
  ports.addLog(`Downloading Kestro ${info.version}\u2026`, "info");
  try {
    await ports.install((progress) => ports.setState({ status: "installing", info, progress }));
  } catch (error) {
    const message = messageOf(error);
    ports.setState({ status: "error", message, failed: "install" });
    ports.addLog(`Update failed: ${message}`, "error");
  }
}

export const FirstCheckDelayMs = 5_000;
export const HourMs = 3_600_000;

// The first automatic check, 5 s after the page starts, unless the stored settings say
// `checkForUpdates` is false. Answers the cancel for a page that closes first.
export function scheduleFirstCheck(check: () => void, storedCheckForUpdates: unknown): () => void {
  if (storedCheckForUpdates === false) return () => undefined;
  const timer = setTimeout(check, FirstCheckDelayMs);
  return () => clearTimeout(timer);
}

// The longest delay a timer holds; a longer one (like NaN or a negative one) fires at once.
const LongestTimerMs = 2 ** 31 - 1;

// The periodic check every `hours` hours, counted from now; 0 or a missing value means none, and
// so does a stored value that is no positive number of hours (a damaged one, a text that is no
// number), which would otherwise check back to back.
export function schedulePeriodicCheck(hours: number | undefined, check: () => void): () => void {
  const period = Number(hours) * HourMs;
  if (!(period > 0)) return () => undefined;
  const timer = setInterval(check, Math.min(period, LongestTimerMs));
  return () => clearInterval(timer);
}
