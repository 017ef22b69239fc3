// The page side of the shell's update service: whether this build checks at all, asking for an
// update (the handle of the last answer is kept as the pending update), and downloading and
// installing it with progress before the program is started again through the process service.

import { invoke, isInShell, listen } from "../../shared/bridge";
import type { UpdateInfo } from "./context";

interface FoundUpdate {
  rid: number;
  version: string;
  body?: string | null;
  installable?: boolean;
}

interface DownloadEvent {
  rid?: number;
  event?: string;
  data?: { contentLength?: number | null; chunkLength?: number } | null;
}

export interface UpdateAvailability {
  // The build has an update address and key; without them it never checks.
  configured: boolean;
  // This user can replace the program file.
  installable: boolean;
}

function release(update: FoundUpdate | null): void {
  if (update) void invoke("resources.close", { rid: update.rid }).catch(() => undefined);
}

// Outside the shell every check ends in "latest", as before; a shell that cannot say is taken to
// check, so that updates are never turned off by a failed question.
export async function readUpdateAvailability(): Promise<UpdateAvailability> {
  if (!isInShell()) return { configured: true, installable: true };
  try {
    const answer = await invoke<Partial<UpdateAvailability> | null>("updater.availability");
    return { configured: answer?.configured !== false, installable: answer?.installable !== false };
  } catch {
    return { configured: true, installable: true };
  }
}

export interface UpdateClient {
  query: () => Promise<UpdateInfo | null>;
  install: (onProgress: (progress: number | null) => void) => Promise<void>;
}

// A client keeps the update its last query found (the pending update, replaced by every query),
// which install acts on.
export function createUpdateClient(): UpdateClient {
  let pendingUpdate: FoundUpdate | null = null;

  async function queryUpdate(): Promise<UpdateInfo | null> {
    if (!isInShell()) return null;
    const found = await invoke<FoundUpdate | null>("updater.check");
    release(pendingUpdate);
    pendingUpdate = found && typeof found.rid === "number" ? found : null;
    if (!pendingUpdate) return null;
    return {
      version: pendingUpdate.version,
      notes: pendingUpdate.body ?? "",
      installable: pendingUpdate.installable !== false,
    };
  }

  // Reports the fraction received, or null while the size is unknown; 1 once the download ended.
  async function installUpdate(onProgress: (progress: number | null) => void): Promise<void> {
    const update = pendingUpdate;
    if (!update) throw new Error("No update to install. Check for updates first.");
    let total = 0;
    let received = 0;
    const stop = await listen<DownloadEvent>("update-download", (payload) => {
      if (payload?.rid !== update.rid) return;
      if (payload.event === "Started") {
        total = payload.data?.contentLength ?? 0;
        onProgress(total ? 0 : null);
      } else if (payload.event === "Progress") {
        received += payload.data?.chunkLength ?? 0;
        onProgress(total ? received / total : null);
      } else {
        onProgress(1);
      }
    });
    try {
      await invoke("updater.download_and_install", { rid: update.rid });
    } finally {
      await stop();
    }
    await invoke("process.restart");
  }

  return { query: queryUpdate, install: installUpdate };
}

// The page's one client; tests make their own.
export const updateClient: UpdateClient = createUpdateClient();
