// The update state as the main controller carries it: the program's version, the UpdateState
// record, the first automatic check 5 s after start (unless the settings turn checks
// off) and the periodic check every `updateCheckHours` hours. A build without an update address
// never checks: its state is "off".
//
// Contract kept with the controller: `useUpdates(ports)` is a hook called once per render of the
// main page with the controller's `addLog`, the in-memory `updateCheckHours` and a reader of
// the in-memory `checkForUpdates`; it owns the start-up update steps and answers the four
// members below.

import { useCallback, useEffect, useMemo, useRef, useState } from "preact/hooks";
import { isInShell } from "../../shared/bridge";
import { callCommand } from "../../shared/store";
import type { AddLog, UpdateState } from "./context";
import { installUpdate, queryUpdate, readUpdateAvailability } from "./update_client";
import {
  checkUpdates as runCheck,
  installAvailableUpdate as runInstall,
  scheduleFirstCheck,
  schedulePeriodicCheck,
  type UpdateFlowPorts,
} from "./update_flow";

export interface UpdatePorts {
  addLog: AddLog;
  updateCheckHours: number;
  // Whether the user wants the automatic checks, as the settings are when asked.
  checksWanted: () => boolean;
}

export interface Updates {
  version: string;
  update: UpdateState;
  checkUpdates: (manual: boolean) => Promise<void>;
  installAvailableUpdate: () => Promise<void>;
}

export async function readAppVersion(): Promise<string> {
  if (!isInShell()) return "dev";
  return (await callCommand<string>("app.version")) ?? "";
}

export function useUpdates({ addLog, updateCheckHours, checksWanted }: UpdatePorts): Updates {
  const [version, setVersion] = useState("");
  const [update, setUpdate] = useState<UpdateState>({ status: "idle" });
  // Whether this build checks for updates: unknown until the update service has said.
  const [checks, setChecks] = useState<boolean | null>(null);
  // Follows every change at once, so a timer sees the present status.
  const current = useRef<UpdateState>(update);

  const flow = useMemo<UpdateFlowPorts>(
    () => ({
      addLog,
      getState: () => current.current,
      setState: (state) => {
        current.current = state;
        setUpdate(state);
      },
      query: queryUpdate,
      install: installUpdate,
    }),
    [addLog],
  );
  const checkUpdates = useCallback((manual: boolean) => runCheck(flow, manual), [flow]);
  const installAvailableUpdate = useCallback(() => runInstall(flow), [flow]);

  useEffect(() => {
    let alive = true;
    let cancelFirst: () => void = () => undefined;
    void readAppVersion().then((read) => {
      if (alive) setVersion(read);
    });
    void readUpdateAvailability().then(({ configured }) => {
      if (!alive) return;
      setChecks(configured);
      if (!configured) {
        flow.setState({ status: "off" });
        return;
      }
      // Read now, when the build's answer came, not as the settings were at the first render.
      cancelFirst = scheduleFirstCheck(() => void checkUpdates(false), checksWanted());
    });
    return () => {
      alive = false;
      cancelFirst();
    };
    // Once, when the page starts: the version is read and the first check set once for the
    // page's life, whatever changes after.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, []);

  useEffect(
    () => (checks ? schedulePeriodicCheck(updateCheckHours, () => void checkUpdates(false)) : () => undefined),
    [checks, updateCheckHours, checkUpdates],
  );

  return { version, update, checkUpdates, installAvailableUpdate };
}
