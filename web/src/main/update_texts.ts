// What the header badge, the sidebar notice and the Preferences page say about an update.
import type { UpdateState } from "./controller/context";

export function updateIsOffered(update: UpdateState): boolean {
  return update.status === "available" || update.status === "installing";
}

function percent(progress: number): string {
  return `${Math.round(progress * 100)}%`;
}

export function headerUpdateText(update: UpdateState): string {
  return update.status === "installing" ? "Updating…" : `Update ${update.info?.version ?? ""}`;
}

export function noticeTitle(update: UpdateState): string {
  if (update.status === "installing") {
    return update.progress == null ? "Updating…" : `Updating ${percent(update.progress)}`;
  }
  return `Kestro ${update.info?.version ?? ""} available`;
}

export function updateStatusText(update: UpdateState): string {
  switch (update.status) {
    case "checking":
      return "Checking…";
    case "latest":
      return "You have the latest version.";
    case "available":
      return `Version ${update.info?.version ?? ""} is ready to install.`;
    case "installing":
      return update.progress == null ? "Downloading…" : `Downloading… ${percent(update.progress)}`;
    case "error":
      return `Could not check for updates: ${update.message ?? ""}`;
    default:
      return "Updates are signed and verified before they install.";
  }
}
