// The run buttons' wait over a hand-driven clock: what the buttons show, when the run starts,
// and the two ways it ends without running.
import { describe, expect, it } from "vitest";
import type { Countdown } from "../dashboard_run";
import type { Clock } from "./busy_state";
import type { PipelineKind } from "./context";
import { runCountdown } from "./run_countdown";

function world() {
  let now = 10_000;
  let tick: (() => void) | null = null;
  const clock: Clock = {
    now: () => now,
    every: (_ms, fn) => {
      tick = fn;
      return () => (tick = null);
    },
  };
  const shown: (Countdown | null)[] = [];
  const runs: PipelineKind[] = [];
  const logs: string[] = [];
  const countdown = runCountdown({
    clock,
    show: (c) => shown.push(c),
    run: (action) => runs.push(action),
    addLog: (message) => logs.push(message),
  });
  // Moves the clock to `at` ms after the start and ticks once, as the interval would.
  const at = (ms: number) => {
    now = 10_000 + ms;
    tick?.();
  };
  return { countdown, shown, runs, logs, at, ticking: () => tick !== null };
}

describe("the run countdown", () => {
  it("counts 3, 2, 1 and runs the pressed action once at the deadline", () => {
    const w = world();
    w.countdown.press("popup");
    for (const ms of [200, 1000, 1400, 2200, 2999, 3000, 3200]) w.at(ms);
    expect(w.shown).toEqual([
      { action: "popup", left: 3 },
      { action: "popup", left: 2 },
      { action: "popup", left: 1 },
      null,
    ]);
    expect(w.runs).toEqual(["popup"]);
    expect(w.ticking()).toBe(false);
    expect(w.logs).toEqual(["Switch to your app and select text — running in 3s (click again to cancel)"]);
  });

  it("runs at the first tick past the deadline, however late it comes", () => {
    const w = world();
    w.countdown.press("replace");
    w.at(5000);
    expect(w.runs).toEqual(["replace"]);
    expect(w.shown).toEqual([{ action: "replace", left: 3 }, null]);
  });

  it.each([
    ["a second click cancels and says so", (w: ReturnType<typeof world>) => w.countdown.press("popup"), ["Run cancelled"], [null]],
    ["leaving the page drops it silently", (w: ReturnType<typeof world>) => w.countdown.drop(), [], []],
  ] as const)("%s; nothing runs", (_name, end, moreLogs, moreShown) => {
    const w = world();
    w.countdown.press("replace");
    w.at(1200);
    end(w);
    w.at(4000);
    expect(w.runs).toEqual([]);
    expect(w.ticking()).toBe(false);
    expect(w.logs.slice(1)).toEqual(moreLogs);
    expect(w.shown).toEqual([{ action: "replace", left: 3 }, { action: "replace", left: 2 }, ...moreShown]);
  });

  it("starts afresh after a cancel", () => {
    const w = world();
    w.countdown.press("replace");
    w.countdown.press("replace");
    w.countdown.press("popup");
    w.at(3000);
    expect(w.runs).toEqual(["popup"]);
  });
});
