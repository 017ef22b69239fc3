// A small panel to try the active provider from the main window: pick a provider, give its key
// (and base URL for a custom server), and translate a text with the result streaming in. The
// settings it shows and changes are the controller's.
import { useRef, useState } from "preact/hooks";
import { resolveProviderConfig, runCompletion } from "../shared/completion";
import { LocalDefaultBase, ProviderIds, ProviderLabels, type ProviderId } from "../shared/providers";
import type { MainContext } from "./controller/context";

type RunState = "idle" | "streaming" | "done" | "error";

export function TryPanel({ ctx, ready }: { ctx: MainContext; ready: boolean }) {
  const { settings } = ctx;
  const provider = settings.activeProvider;
  const [input, setInput] = useState("Selamat pagi, apa kabar?");
  const [output, setOutput] = useState("");
  const [state, setState] = useState<RunState>("idle");
  const [error, setError] = useState("");
  const running = useRef<AbortController | null>(null);

  const chooseProvider = (next: ProviderId) => {
    ctx.updateSetting("activeCustomPresetId", null);
    ctx.updateSetting("activeProvider", next);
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
              value={settings.customBaseUrls.custom ?? ""}
              placeholder={LocalDefaultBase}
              disabled={!ready}
              onChange={(event) => ctx.updateCustomBaseUrl(event.currentTarget.value)}
            />
          </label>
        )}
        <label>
          API key
          <input
            id="try-key"
            type="password"
            autocomplete="off"
            value={settings.apiKeys[provider] ?? ""}
            disabled={!ready}
            onChange={(event) => ctx.updateApiKey(provider, event.currentTarget.value)}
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
