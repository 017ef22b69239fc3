import { useEffect, useState } from "preact/hooks";
import { callCommand, isInShell } from "../shared/store";
import { ActivityLog } from "./ActivityLog";
import { useMainController } from "./controller/use_main_controller";
import { TryPanel } from "./TryPanel";

interface AppInfo {
  name: string | null;
  version: string | null;
}

async function readAppInfo(): Promise<AppInfo> {
  const [name, version] = await Promise.all([
    callCommand<string>("app.name"),
    callCommand<string>("app.version"),
  ]);
  return { name, version };
}

// The header's name and version, both or nothing.
function useAppInfo(): AppInfo | null {
  const [info, setInfo] = useState<AppInfo | null>(null);
  useEffect(() => {
    if (!isInShell()) return;
    let current = true;
    void readAppInfo().then((read) => {
      if (current) setInfo(read);
    });
    return () => {
      current = false;
    };
  }, []);
  return info;
}

export function App() {
  const ctx = useMainController();
  const info = useAppInfo();

  const themeToggle = (
    <button
      id="theme-toggle"
      class="theme-toggle"
      type="button"
      aria-pressed={ctx.theme === "dark"}
      onClick={ctx.toggleTheme}
    >
      {ctx.theme === "dark" ? "Light theme" : "Dark theme"}
    </button>
  );
  const body = (
    <>
      {ctx.showVoiceModal && (
        // Stands in for the voice dialog until it exists, so the tray's listening state can end.
        <p id="voice-placeholder" class="voice-placeholder" role="status">
          Voice input is not available yet.{" "}
          <button id="voice-close" type="button" onClick={() => ctx.setShowVoiceModal(false)}>
            Close
          </button>
        </p>
      )}
      <TryPanel ctx={ctx} ready={ctx.settingsReady} />
      <ActivityLog entries={ctx.debugLogs} elapsedSeconds={ctx.elapsedSeconds} busy={ctx.isProcessing} />
    </>
  );

  if (!isInShell()) {
    return (
      <main class="about">
        {themeToggle}
        <p id="shell-status">Not running inside the Kestro shell.</p>
        {body}
      </main>
    );
  }
  // Nothing until the name and version are in, so whoever reads the page never sees half of it.
  if (!info) return null;
  return (
    <main class="about">
      {themeToggle}
      <h1 id="app-name">{info.name ?? "Unknown"}</h1>
      <p id="app-version" class="version">{info.version ?? "version unavailable"}</p>
      {body}
    </main>
  );
}
