// A small panel to try the active provider from the main window: pick a provider, give its key
// (and base URL for a custom server), and translate a text with the result streaming in.
import { useEffect, useRef, useState } from "preact/hooks";
import { resolveProviderConfig, runCompletion } from "../shared/completion";
import { LocalDefaultBase, ProviderIds, ProviderLabels, type ProviderId } from "../shared/providers";
import { loadSettings, prepareSettings, saveSettings } from "../shared/settings";

type RunState = "idle" | "streaming" | "done" | "error";

export function TryPanel() {
  const [ready, setReady] = useState(false);
  const [provider, setProvider] = useState<ProviderId>("groq");
  const [apiKey, setApiKey] = useState("");
  const [baseUrl, setBaseUrl] = useState("");
  const [input, setInput] = useState("Selamat pagi, apa kabar?");
  const [output, setOutput] = useState("");
  const [state, setState] = useState<RunState>("idle");
  const [error, setError] = useState("");
  const running = useRef<AbortController | null>(null);

  const showSettings = () => {
    const settings = loadSettings();
    setProvider(settings.activeProvider);
    setApiKey(settings.apiKeys[settings.activeProvider] ?? "");
    setBaseUrl(settings.customBaseUrls.custom ?? "");
  };

  useEffect(() => {
    void prepareSettings().then(() => {
      showSettings();
      setReady(true);
    });
  }, []);

  const chooseProvider = (next: ProviderId) => {
    saveSettings({ activeProvider: next, activeCustomPresetId: null });
    showSettings();
  };

  const run = async () => {
    running.current?.abort();
    const controller = new AbortController();
    running.current = controller;
    setOutput("");
    setError("");
    setState("streaming");
    const config = await resolveProviderConfig();
    const result = await runCompletion(input, config, "translate", {
      signal: controller.signal,
      onChunk: (_piece, soFar) => setOutput(soFar),
    });
    if (running.current !== controller) return;
    running.current = null;
    if (result.success) {
      setOutput(result.output);
      setState("done");
    } else {
      setError(result.error ?? "");
      setState("error");
    }
  };

  return (
    <section class="try-panel" data-ready={ready ? "yes" : "no"} aria-label="Try a translation">
      <div class="try-row">
        <label>
          Provider
          <select
            id="try-provider"
            value={provider}
            disabled={!ready}
            onChange={(event) => chooseProvider(event.currentTarget.value as ProviderId)}
          >
            {ProviderIds.map((id) => (
              <option value={id} key={id}>
                {ProviderLabels[id]}
              </option>
            ))}
          </select>
        </label>
        {provider === "custom" && (
          <label>
            Base URL
            <input
              id="try-base"
              value={baseUrl}
              placeholder={LocalDefaultBase}
              disabled={!ready}
              onChange={(event) => {
                saveSettings({ customBaseUrls: { custom: event.currentTarget.value } });
                showSettings();
              }}
            />
          </label>
        )}
        <label>
          API key
          <input
            id="try-key"
            type="password"
            autocomplete="off"
            value={apiKey}
            disabled={!ready}
            onChange={(event) => {
              saveSettings({ apiKeys: { [provider]: event.currentTarget.value } });
              showSettings();
            }}
          />
        </label>
      </div>
      <textarea id="try-input" rows={3} value={input} onInput={(event) => setInput(event.currentTarget.value)} />
      <div class="try-row">
        <button id="try-run" type="button" disabled={!ready} onClick={() => void run()}>
          Translate
        </button>
        <button
          id="try-stop"
          type="button"
          disabled={state !== "streaming"}
          onClick={() => running.current?.abort()}
        >
          Stop
        </button>
      </div>
      <output id="try-output" data-state={state}>
        {output}
      </output>
      {error && (
        <p id="try-error" class="try-error" role="alert">
          {error}
        </p>
      )}
    </section>
  );
}
