import { useEffect, useState } from "preact/hooks";
import { callCommand, isInShell } from "../shared/store";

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

  if (!isInShell()) {
    return (
      <main class="about">
        <p id="shell-status">Not running inside the Kestro shell.</p>
      </main>
    );
  }
  // Nothing until both answers are in, so whoever reads the page never sees half of it.
  if (!info) return null;
  return (
    <main class="about">
      <h1 id="app-name">{info.name ?? "Unknown"}</h1>
      <p id="app-version" class="version">{info.version ?? "version unavailable"}</p>
    </main>
  );
}
