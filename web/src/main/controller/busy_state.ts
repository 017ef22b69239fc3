// What the controller derives from the busy flag: the seconds shown while busy, and the tray
// icon's state.

import type { TrayState } from "../../shared/commands";

export const BusyTickMs = 50;

export interface Clock {
  now: () => number;
  every: (ms: number, tick: () => void) => () => void;
}

export const realClock: Clock = {
  now: () => Date.now(),
  every: (ms, tick) => {
    const timer = setInterval(tick, ms);
    return () => clearInterval(timer);
  },
};

// Counts the seconds since the flag rose, every 50 ms; answers how to stop, which sets 0 again.
export function startBusyTimer(setElapsedSeconds: (seconds: number) => void, clock: Clock = realClock): () => void {
  const start = clock.now();
  setElapsedSeconds(0);
  const stop = clock.every(BusyTickMs, () => setElapsedSeconds((clock.now() - start) / 1000));
  return () => {
    stop();
    setElapsedSeconds(0);
  };
}

export function trayStateFor(showVoiceModal: boolean, isProcessing: boolean): TrayState {
  if (showVoiceModal) return "recording";
  return isProcessing ? "busy" : "idle";
}
