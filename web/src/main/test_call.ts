// The Providers page's "Try it": one plain translation with the stored settings' custom slot as
// it is (no preset lookup, no streaming, no punctuation clean-up).
import type { CompletionResult, ProviderConfig } from "../shared/completion";
import type { AppSettings } from "../shared/settings";
import type { AddLog } from "./controller/context";

export interface TestCallPorts {
  settings: () => AppSettings;
  testInput: () => string;
  setTestOutput: (text: string) => void;
  runCompletion: (input: string, config: ProviderConfig, mode: string) => Promise<CompletionResult>;
  addLog: AddLog;
}

export async function runTestCall(ports: TestCallPorts): Promise<void> {
  const settings = ports.settings();
  const provider = settings.activeProvider;
  const apiKey = settings.apiKeys[provider] ?? "";
  if (provider !== "custom" && apiKey === "") {
    ports.setTestOutput(`Please enter your ${provider.toUpperCase()} API key first!`);
    return;
  }
  ports.setTestOutput("Translating with AI...");
  const result = await ports.runCompletion(
    ports.testInput(),
    {
      provider,
      apiKey,
      model: settings.models[provider] ?? "",
      customBaseUrl: settings.customBaseUrls[provider] ?? "",
      sourceLang: settings.sourceLang,
      targetLang: settings.targetLang,
      prompts: settings.prompts,
    },
    "translate",
  );
  if (result.success) {
    ports.setTestOutput(result.output);
    ports.addLog(`AI Test Success: "${result.output}"`, "success");
  } else {
    ports.setTestOutput(`Error: ${result.error ?? ""}`);
    ports.addLog(`AI Test Error: ${result.error ?? ""}`, "error");
  }
}
