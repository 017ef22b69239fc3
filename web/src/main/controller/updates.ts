// The update state as the main controller carries it: the program's version and the UpdateState
// record. Checking and installing come later; until then the version is read and the state stays
// "idle".
//
// Contract kept by any replacement of this file: `useUpdates(ports)` is a hook called once per
// render of the main page with the controller's `addLog` and the in-memory `updateCheckHours`;
// it owns the start-up update steps (version read, first check, periodic check) and answers the
// four members below, which the controller puts into the context record unchanged.

import { useCallback, useEffect, useState } from "preact/hooks";
import { isInShell } from "../../shared/bridge";
import { callCommand } from "../../shared/store";
import type { AddLog, UpdateState } from "./context";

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

export function useUpdates(_ports: UpdatePorts): Updates {
  const [version, setVersion] = useState("");
  const [update] = useState<UpdateState>({ status: "idle" });

  useEffect(() => {
    let current = true;
    void readAppVersion().then((read) => {
      if (current) setVersion(read);
    });
    return () => {
      current = false;
    };
  }, []);

  const checkUpdates = useCallback(async (_manual: boolean) => undefined, []);
  const installAvailableUpdate = useCallback(async () => undefined, []);
  return { version, update, checkUpdates, installAvailableUpdate };
}
