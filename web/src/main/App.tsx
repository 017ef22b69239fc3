import { useEffect, useState } from "preact/hooks";
import { callCommand, isInShell } from "../shared/store";
import { loadTheme, saveTheme, syncWindowBackground, type WindowTheme } from "../shared/theme";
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

export function App() {
  const [info, setInfo] = useState<AppInfo | null>(null);
  const [theme, setTheme] = useState<WindowTheme>(loadTheme);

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

  // Stored at once on start too, so from then on the other windows follow this one and the
  // system preference no longer decides.
  useEffect(() => {
    saveTheme(theme);
    void syncWindowBackground();
  }, [theme]);

  const themeToggle = (
    <button
      id="theme-toggle"
      class="theme-toggle"
      type="button"
      aria-pressed={theme === "dark"}
      onClick={() => setTheme(theme === "dark" ? "light" : "dark")}
    >
      {theme === "dark" ? "Light theme" : "Dark theme"}
    </button>
  );

  if (!isInShell()) {
    return (
      <main class="about">
        {themeToggle}
        <p id="shell-status">Not running inside the Kestro shell.</p>
        <TryPanel />
      </main>
    );
  }
  // Nothing until both answers are in, so whoever reads the page never sees half of it.
  if (!info) return null;
  return (
    <main class="about">
      {themeToggle}
      <h1 id="app-name">{info.name ?? "Unknown"}</h1>
      <p id="app-version" class="version">{info.version ?? "version unavailable"}</p>
      <TryPanel />
    </main>
  );
}
