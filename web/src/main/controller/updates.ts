// The update state as the main controller carries it: the program's version, the UpdateState
// record, the first automatic check 5 s after start (unless the stored settings turn checks
// off) and the periodic check every `updateCheckHours` hours. A build without an update address
// never checks: its state is "off".
//
// Contract kept with the controller: `useUpdates(ports)` is a hook called once per render of the
// main page with the controller's `addLog` and the in-memory `updateCheckHours`; it owns the
// start-up update steps and answers the four members below.

import { useCallback, useEffect, useMemo, useRef, useState } from "preact/hooks";
import { isInShell } from "../../shared/bridge";
import { loadSettings } from "../../shared/settings";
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

export function useUpdates({ addLog, updateCheckHours }: UpdatePorts): Updates {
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
      // Read from storage now, not from the page's copy.
      cancelFirst = scheduleFirstCheck(() => void checkUpdates(false), loadSettings().checkForUpdates);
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
