import { describe, expect, it, vi } from "vitest";
import { changeStartAtLogin, switchStartAtLogin, type AutostartPort } from "./start_at_login";

function port(opts: { fails?: string; systemHas?: boolean | null | "unreadable" }): AutostartPort {
  const change = vi.fn(async () => {
    if (opts.fails) throw opts.fails;
  });
  return {
    enable: change,
    disable: change,
    isEnabled: vi.fn(async () => {
      if (opts.systemHas === "unreadable") throw "not available yet";
      return opts.systemHas ?? null;
    }),
  };
}

describe("changeStartAtLogin", () => {
  it("reports success with the wanted state", async () => {
    expect(await changeStartAtLogin(true, false, port({}))).toEqual({ ok: true, enabled: true });
  });
  it.each<[string, boolean | "unreadable", boolean]>([
    ["the state the system reports", false, false],
    ["the state before the click when the system cannot tell", "unreadable", false],
  ])("on a refusal answers the error and %s", async (_what, systemHas, enabled) => {
    const answer = await changeStartAtLogin(true, false, port({ fails: "not available yet", systemHas }));
    expect(answer).toEqual({ ok: false, enabled, error: "not available yet" });
  });
});

describe("the Preferences switch", () => {
  it.each<[string, Parameters<typeof port>[0], string[]]>([
    ["shows the change and logs it", {}, ["stored true", "problem null", "log info: Start at log-in enabled"]],
    [
      "rolls a refusal back to what the system has and says why",
      { fails: "no launcher", systemHas: false },
      [
        "stored true",
        "stored false",
        "problem Could not enable Start at log-in: no launcher",
        "log error: Could not enable Start at log-in: no launcher",
      ],
    ],
  ])("%s", async (_name, system, steps) => {
    const seen: string[] = [];
    await switchStartAtLogin(true, false, {
      setEnabled: (enabled) => seen.push(`stored ${enabled}`),
      showProblem: (text) => seen.push(`problem ${text}`),
      addLog: (message, type) => seen.push(`log ${type}: ${message}`),
      autostart: port(system),
    });
    expect(seen).toEqual(steps);
  });
});
