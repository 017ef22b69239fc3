import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { KestroBridge } from "../../shared/bridge";
import type { LogType, UpdateInfo, UpdateState } from "./context";
import { createUpdateClient, readUpdateAvailability, type UpdateClient } from "./update_client";
import {
  CheckGiveUpMs,
  CheckGivenUpMessage,
  checkUpdates,
  HourMs,
  installAvailableUpdate,
  scheduleFirstCheck,
  schedulePeriodicCheck,
  type UpdateFlowPorts,
} from "./update_flow";

const found: UpdateInfo = { version: "0.4.0", notes: "Faster" };

function flow(start: UpdateState, query: () => Promise<UpdateInfo | null>) {
  let state = start;
  const states: UpdateState[] = [];
  const logs: [string, LogType | undefined][] = [];
  const ports: UpdateFlowPorts = {
    addLog: (message, type) => logs.push([message, type]),
    getState: () => state,
    setState: (next) => {
      state = next;
      states.push(next);
    },
    query,
    install: vi.fn(async () => undefined),
  };
  return { ports, states, logs, state: () => state };
}

type Query = () => Promise<UpdateInfo | null>;
const answers = (info: UpdateInfo | null): Query => async () => info;
const fails = (error: unknown): Query => async () => {
  throw error;
};

describe("checkUpdates", () => {
  it.each([
    ["found, automatic", false, answers(found), { status: "available", info: found },
      [["Kestro 0.4.0 is available — install it from Preferences", "info"]]],
    ["nothing, manual", true, answers(null), { status: "latest" }, [["Kestro is up to date", "info"]]],
    ["nothing, automatic: silent", false, answers(null), { status: "latest" }, []],
    ["failure, manual", true, fails("the update server answered 503"),
      { status: "error", message: "the update server answered 503", failed: "check" },
      [["Update check failed: the update server answered 503", "error"]]],
    ["failure, automatic: information only", false, fails(new Error("offline")),
      { status: "error", message: "offline", failed: "check" }, [["Update check failed: offline", "info"]]],
  ] as const)("%s", async (_name, manual, query, end, logs) => {
    const f = flow({ status: "idle" }, query);
    await checkUpdates(f.ports, manual);
    expect(f.states[0]).toEqual({ status: "checking" });
    expect(f.state()).toEqual(end);
    expect(f.logs).toEqual(logs);
  });

  it.each(["available", "installing", "checking"] as const)(
    "timers skip while %s, a manual check runs anyway",
    async (status) => {
      const query = vi.fn(async () => null);
      const f = flow({ status, info: found }, query);
      await checkUpdates(f.ports, false);
      expect(query).not.toHaveBeenCalled();
      await checkUpdates(f.ports, true);
      expect(query).toHaveBeenCalledOnce();
    },
  );

  it("never checks in a build without an update address, not even by hand", async () => {
    const query = vi.fn(async () => found);
    const f = flow({ status: "off" }, query);
    await checkUpdates(f.ports, false);
    await checkUpdates(f.ports, true);
    expect(query).not.toHaveBeenCalled();
    expect(f.states).toEqual([]);
  });
});

// A check whose answer never comes once held "checking" until a restart, and every later
// automatic check was skipped for it.
describe("a check that hangs", () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  it("is given up, and the next automatic check runs", async () => {
    const query = vi.fn((): Promise<UpdateInfo | null> => new Promise(() => undefined));
    const f = flow({ status: "idle" }, query);
    const hung = checkUpdates(f.ports, false);
    await vi.advanceTimersByTimeAsync(CheckGiveUpMs - 1);
    expect(f.state()).toEqual({ status: "checking" });
    await vi.advanceTimersByTimeAsync(1);
    await hung;
    expect(f.state()).toEqual({ status: "error", message: CheckGivenUpMessage, failed: "check" });
    expect(f.logs).toEqual([[`Update check failed: ${CheckGivenUpMessage}`, "info"]]);

    query.mockImplementation(async () => found);
    await checkUpdates(f.ports, false);
    expect(query).toHaveBeenCalledTimes(2);
    expect(f.state()).toEqual({ status: "available", info: found });
  });

  it("answering late does not overwrite a newer check's outcome", async () => {
    let answerLate: (info: UpdateInfo | null) => void = () => undefined;
    const query = vi
      .fn<() => Promise<UpdateInfo | null>>()
      .mockImplementationOnce(() => new Promise((resolve) => (answerLate = resolve)))
      .mockImplementationOnce(async () => null);
    const f = flow({ status: "idle" }, query);
    const first = checkUpdates(f.ports, false);
    await checkUpdates(f.ports, true);
    expect(f.state()).toEqual({ status: "latest" });
    answerLate(found);
    await first;
    expect(f.state()).toEqual({ status: "latest" });
    expect(f.logs).toEqual([["Kestro is up to date", "info"]]);
  });
});

describe("the automatic checks", () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  it("fires the first check at 5 s and the periodic one every period, until cancelled", () => {
    const check = vi.fn();
    const stopFirst = scheduleFirstCheck(check, undefined);
    const stopPeriodic = schedulePeriodicCheck(6, check);
    vi.advanceTimersByTime(4_999);
    expect(check).toHaveBeenCalledTimes(0);
    vi.advanceTimersByTime(1);
    expect(check).toHaveBeenCalledTimes(1);
    vi.advanceTimersByTime(6 * HourMs - 5_000);
    expect(check).toHaveBeenCalledTimes(2);
    vi.advanceTimersByTime(6 * HourMs);
    expect(check).toHaveBeenCalledTimes(3);
    stopFirst();
    stopPeriodic();
    vi.advanceTimersByTime(24 * HourMs);
    expect(check).toHaveBeenCalledTimes(3);
  });

  it.each([
    ["checkForUpdates false: no first check, but the periodic one still runs", false, 1, 0, 1],
    ["updateCheckHours 0: exactly one check, 5 s after start", true, 0, 1, 1],
  ] as const)("%s", (_name, stored, hours, atFiveSeconds, afterADay) => {
    const check = vi.fn();
    scheduleFirstCheck(check, stored);
    schedulePeriodicCheck(hours, check);
    vi.advanceTimersByTime(5_000);
    expect(check).toHaveBeenCalledTimes(atFiveSeconds);
    vi.advanceTimersByTime(HourMs);
    expect(check).toHaveBeenCalledTimes(afterADay);
    vi.clearAllTimers();
  });

  // A stored period that is no number of hours, or one longer than a timer holds, once made the
  // periodic check run back to back (a timer given NaN, a negative or an overlong delay fires at
  // once): about 180 requests a second to the update host.
  it.each<[string, unknown, number, number]>([
    ["a text that is no number: none", "x", 0, 0],
    ["a negative number: none", -1, 0, 0],
    ["null: none", null, 0, 0],
    ["a number as text: that period", "1", 24, 596],
    ["longer than a timer holds: the longest it holds", 1000, 0, 1],
  ])("updateCheckHours %s", (_name, hours, inADay, inTheLongestPeriod) => {
    const check = vi.fn();
    const stop = schedulePeriodicCheck(hours as number, check);
    vi.advanceTimersByTime(1_000);
    expect(check).toHaveBeenCalledTimes(0);
    vi.advanceTimersByTime(24 * HourMs - 1_000);
    expect(check).toHaveBeenCalledTimes(inADay);
    vi.advanceTimersByTime(2 ** 31 - 24 * HourMs);
    expect(check).toHaveBeenCalledTimes(inTheLongestPeriod);
    stop();
  });
});

describe("installAvailableUpdate", () => {
  it("installs only an available update, reporting progress with its info", async () => {
    const f = flow({ status: "latest" }, async () => null);
    await installAvailableUpdate(f.ports);
    expect(f.ports.install).not.toHaveBeenCalled();

    const g = flow({ status: "available", info: found }, async () => null);
    g.ports.install = async (onProgress) => {
      onProgress(null);
      onProgress(0.5);
      onProgress(1);
    };
    await installAvailableUpdate(g.ports);
    expect(g.states).toEqual([
      { status: "installing", info: found, progress: null },
      { status: "installing", info: found, progress: null },
      { status: "installing", info: found, progress: 0.5 },
      { status: "installing", info: found, progress: 1 },
    ]);
    expect(g.logs).toEqual([["Downloading Kestro 0.4.0\u2026", "info"]]);
  });

  it("leaves the error and logs it when the install fails", async () => {
    const f = flow({ status: "available", info: found }, async () => null);
    f.ports.install = async () => {
      throw "the update's signature does not match";
    };
    await installAvailableUpdate(f.ports);
    expect(f.state()).toEqual({ status: "error", message: "the update's signature does not match", failed: "install" });
    expect(f.logs[1]).toEqual(["Update failed: the update's signature does not match", "error"]);
  });

  it("leaves a program this user cannot replace to its package manager", async () => {
    const f = flow({ status: "available", info: { ...found, installable: false } }, async () => null);
    await installAvailableUpdate(f.ports);
    expect(f.ports.install).not.toHaveBeenCalled();
    expect(f.states).toEqual([]);
  });
});

// The shell side: the update service's handle, its download events and the restart.
describe("update client", () => {
  let listeners: ((payload: unknown) => void)[];
  let calls: [string, unknown][];
  let downloadEvents: unknown[];
  let installable: boolean | undefined;
  let availability: unknown;
  let client: UpdateClient;

  beforeEach(() => {
    client = createUpdateClient();
    installable = true;
    availability = { configured: true, installable: true };
    listeners = [];
    calls = [];
    downloadEvents = [];
    const bridge: KestroBridge = {
      label: "main",
      invoke: vi.fn(async (cmd: string, args?: object) => {
        calls.push([cmd, args]);
        if (cmd === "updater.check") return { rid: 7, version: "0.4.0", body: "Faster", currentVersion: "0.3.1", installable };
        if (cmd === "updater.availability") return availability;
        if (cmd === "updater.download_and_install") for (const e of downloadEvents) listeners.forEach((l) => l(e));
        return null;
      }),
      listen: vi.fn(async (_event: string, handler: (payload: unknown) => void) => {
        listeners.push(handler);
        return async () => {
          listeners = listeners.filter((l) => l !== handler);
        };
      }),
      emit: vi.fn(async () => undefined),
      emitTo: vi.fn(async () => undefined),
    };
    vi.stubGlobal("window", { __KESTRO_BRIDGE__: bridge });
  });
  afterEach(() => vi.unstubAllGlobals());

  it("fails without a found update", async () => {
    await expect(client.install(() => undefined)).rejects.toThrow("No update to install. Check for updates first.");
  });

  it.each([
    ["a known size", 100, [0, 0.4, 1, 1]],
    ["an unknown size: none until the end", null, [null, null, null, 1]],
  ])("reports progress for %s, then restarts", async (_name, contentLength, expected) => {
    expect(await client.query()).toEqual({ ...found, installable: true });
    downloadEvents = [
      { rid: 7, event: "Started", data: { contentLength } },
      { rid: 7, event: "Progress", data: { chunkLength: 40 } },
      { rid: 99, event: "Progress", data: { chunkLength: 1000 } }, // another download's
      { rid: 7, event: "Progress", data: { chunkLength: 60 } },
      { rid: 7, event: "Finished", data: null },
    ];
    const progress: (number | null)[] = [];
    await client.install((p) => progress.push(p));
    expect(progress).toEqual(expected);
    expect(calls.map(([cmd]) => cmd)).toEqual(["updater.check", "updater.download_and_install", "process.restart"]);
    expect(listeners).toEqual([]);
  });

  it("says whether the update found can be installed here", async () => {
    installable = false;
    expect(await client.query()).toEqual({ ...found, installable: false });
  });

  it.each<[string, unknown, { configured: boolean; installable: boolean }]>([
    ["a build with an update address", { configured: true, installable: true }, { configured: true, installable: true }],
    ["a build without one", { configured: false, installable: false }, { configured: false, installable: false }],
    ["a system-wide install", { configured: true, installable: false }, { configured: true, installable: false }],
    ["an answer that says nothing: it checks", null, { configured: true, installable: true }],
  ])("reads whether %s checks", async (_name, answer, expected) => {
    availability = answer;
    expect(await readUpdateAvailability()).toEqual(expected);
  });

  it("lets go of the previous handle when a new query answers", async () => {
    await client.query();
    await client.query();
    expect(calls).toContainEqual(["resources.close", { rid: 7 }]);
  });
});
