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

// An update found for a program this user cannot replace is shown, not offered for install.
export function updateIsInstallable(update: UpdateState): boolean {
  return update.status === "available" && update.info?.installable !== false;
}

export function updateStatusText(update: UpdateState): string {
  switch (update.status) {
    case "checking":
      return "Checking…";
    case "latest":
      return "You have the latest version.";
    case "available":
      return update.info?.installable === false
        ? `Version ${update.info.version} is available. The package manager that installed Kestro updates it.`
        : `Version ${update.info?.version ?? ""} is ready to install.`;
    case "installing":
      return update.progress == null ? "Downloading…" : `Downloading… ${percent(update.progress)}`;
    case "error":
      return update.failed === "install"
        ? `Could not install the update: ${update.message ?? ""}`
        : `Could not check for updates: ${update.message ?? ""}`;
    case "off":
      return "Updates come from where Kestro was installed, such as your package manager.";
    default:
      return "Updates are signed and verified before they install.";
  }
}
