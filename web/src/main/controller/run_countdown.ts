// The Dashboard's run buttons wait three seconds before they run, so the user can switch to
// another app and select text first. A second click cancels; leaving the page drops the wait
// silently. The wait reads the clock at each tick, so a late tick never stretches it.

import { CountdownSeconds, TickMs, secondsLeft, type Countdown } from "../dashboard_run";
import type { Clock } from "./busy_state";
import type { AddLog, PipelineKind } from "./context";

export interface CountdownPorts {
  clock: Clock;
  // What the run buttons show: the action waiting and its whole seconds left, or null.
  show: (countdown: Countdown | null) => void;
  run: (action: PipelineKind) => void;
  addLog: AddLog;
}

export interface RunCountdown {
  // A click on a run button: starts the wait, or cancels the one under way.
  press: (action: PipelineKind) => void;
  // Leaving the page: the wait ends without a word, and nothing runs.
  drop: () => void;
}

export function runCountdown(ports: CountdownPorts): RunCountdown {
  // Set by the click itself, so a second click made before the page renders again finds it.
  let stopTicking: (() => void) | null = null;
  const drop = () => {
    stopTicking?.();
    stopTicking = null;
  };

  const press = (action: PipelineKind) => {
    if (stopTicking !== null) {
      drop();
      ports.show(null);
      ports.addLog("Run cancelled", "info");
      return;
    }
    ports.addLog(`Switch to your app and select text — running in ${CountdownSeconds}s (click again to cancel)`, "info");
    ports.show({ action, left: CountdownSeconds });
    const deadline = ports.clock.now() + CountdownSeconds * 1000;
    let shown = CountdownSeconds;
    stopTicking = ports.clock.every(TickMs, () => {
      const left = secondsLeft(deadline, ports.clock.now());
      if (left > 0) {
        if (left !== shown) ports.show({ action, left });
        shown = left;
        return;
      }
      drop();
      ports.show(null);
      ports.run(action);
    });
  };

  return { press, drop };
}
