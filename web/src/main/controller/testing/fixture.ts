// A small world for the controller's tests: a back end that answers the commands over the fake
// bridge and keeps the text of one target window, a provider scripted per request on the shell's
// HTTP protocol, and the runner's dependencies with the log collected.
import { vi } from "vitest";
import { beginSettingsSession } from "../../../shared/settings_session";
import { prepareSettings, saveSettings, settingsDefaults, type AppSettings } from "../../../shared/settings";
import { installBridge, installStorage, type CommandHandler } from "../../../shared/testing/fakes";
import type { LogEntry, LogType } from "../context";
import { shellPorts, type RunnerPorts } from "../ports";
import { newRunnerState, type RunnerDeps } from "../runner_state";

export const Target = 4242;
export const OwnWindow = 77;
export const ProviderBase = "http://provider.test/v1";

// What the provider answers to one request. Absent parts: 200, no pieces, end of body.
export interface Reply {
  status?: number;
  pieces?: string[];
  // The body breaks with this error after the pieces.
  breakWith?: string;
  // "head": no answer at all; "body": the body stops arriving after the pieces.
  hang?: "head" | "body";
}

export interface ProviderRequest {
  url: string;
  stream: boolean;
  payload: Record<string, unknown>;
  cancelled: boolean;
}

export function sse(...pieces: string[]): string[] {
  return [...pieces.map((piece) => `data: ${JSON.stringify({ choices: [{ delta: { content: piece } }] })}\n\n`), "data: [DONE]\n\n"];
}

export function plain(content: string): string[] {
  return [JSON.stringify({ choices: [{ message: { content } }] })];
}

interface Open {
  request: ProviderRequest;
  reply: Reply;
  next: number;
  // The calls that wait (a send, or each of the body reads that wait at once) until cancelled.
  pending: ((error: string) => void)[];
}

// The provider behind the shell's http.* calls. `answer` chooses each request's reply.
export class FakeProvider {
  requests: ProviderRequest[] = [];
  private open = new Map<number, Open>();
  private nextRid = 1;

  constructor(public answer: (request: ProviderRequest) => Reply) {}

  handlers(): Record<string, CommandHandler> {
    return {
      "http.fetch": (args) => {
        const text = (args["body"] as { text?: string } | null)?.text ?? "{}";
        const payload = JSON.parse(text) as Record<string, unknown>;
        const request = { url: String(args["url"]), stream: payload["stream"] === true, payload, cancelled: false };
        this.requests.push(request);
        const rid = this.nextRid++;
        this.open.set(rid, { request, reply: this.answer(request), next: 0, pending: [] });
        return rid;
      },
      "http.fetch_send": (args) => {
        const open = this.at(args);
        if (open.reply.hang === "head") return this.hangUntilCancelled(open);
        return { status: open.reply.status ?? 200, statusText: "", url: open.request.url, headers: [] };
      },
      "http.fetch_read_body": (args) => {
        const open = this.at(args);
        const pieces = open.reply.pieces ?? [];
        if (open.next < pieces.length) {
          const piece = pieces[open.next++] as string;
          return { data: Buffer.from(piece, "utf8").toString("base64") };
        }
        if (open.reply.breakWith) throw open.reply.breakWith;
        if (open.reply.hang === "body") return this.hangUntilCancelled(open);
        return { done: true };
      },
      "http.fetch_cancel": (args) => this.cancel(args),
      "http.fetch_cancel_body": (args) => this.cancel(args),
    };
  }

  private at(args: Record<string, unknown>): Open {
    const open = this.open.get(Number(args["rid"]));
    if (!open) throw `unknown request id ${String(args["rid"])}`;
    return open;
  }

  private hangUntilCancelled(open: Open): Promise<never> {
    return new Promise((_resolve, reject) => {
      open.pending.push((error) => reject(error));
    });
  }

  private cancel(args: Record<string, unknown>): null {
    const open = this.open.get(Number(args["rid"]));
    if (open) {
      open.request.cancelled = true;
      for (const fail of open.pending.splice(0)) fail("request cancelled");
    }
    return null;
  }
}

export interface BackEndOptions {
  selection?: string;
  document?: string;
  selectedAll?: boolean;
  // The white space cut from the ends of the selection, as the back end answers it for an editor.
  leading?: string;
  trailing?: string;
  captureError?: string;
  pasteError?: string;
  copyError?: string;
  foreground?: number;
  undoAnswer?: unknown;
}

// The back end's commands over the one target window's text.
export class FakeBackEnd {
  document: string;
  clipboard = "";
  overlay: { shown: string[]; phases: string[]; hidden: { status: unknown; label?: unknown }[] } = {
    shown: [],
    phases: [],
    hidden: [],
  };
  reviews: Record<string, unknown>[] = [];
  reviewClosed = 0;
  pastes: Record<string, unknown>[] = [];
  captures = 0;

  constructor(public options: BackEndOptions = {}) {
    this.document = options.document ?? "Selamat pagi";
  }

  handlers(): Record<string, CommandHandler> {
    // Read at each call, so a test may change the options between runs.
    const o = new Proxy<BackEndOptions>({}, { get: (_t, key) => this.options[key as keyof BackEndOptions] });
    return {
      capture_foreground_hwnd: () => o.foreground ?? Target,
      is_own_window: (args) => args["hwndVal"] === OwnWindow,
      capture_selected_text_from_app: () => {
        this.captures += 1;
        if (o.captureError) throw o.captureError;
        const text = o.selection ?? this.document;
        const margins = { leading: o.leading, trailing: o.trailing };
        return { text, selectedAll: o.selectedAll === true, ...margins };
      },
      detect_terminal_target: () => "ctrl_v:mousepad",
      write_and_paste_to_app: (args) => {
        this.pastes.push(args);
        if (o.pasteError) throw o.pasteError;
        this.clipboard = String(args["text"]);
        this.document = String(args["text"]);
        return true;
      },
      write_clipboard_text: (args) => {
        if (o.copyError) throw o.copyError;
        this.clipboard = String(args["text"]);
        return true;
      },
      undo_last_replace: () => o.undoAnswer ?? { status: "empty", reason: null, mode: "translate" },
      show_overlay_window: (args) => void this.overlay.shown.push(String(args["mode"])),
      update_overlay_phase: (args) => void this.overlay.phases.push(String(args["phase"])),
      hide_overlay_window: (args) => void this.overlay.hidden.push({ status: args["status"], label: args["label"] }),
      show_review_window: (args) => void this.reviews.push(args),
      close_review_window: () => void (this.reviewClosed += 1),
      set_tray_state: () => null,
      update_native_shortcuts: () => "Registered 5/5 shortcuts",
    };
  }

  // The pill's final status: the last hide.
  get finalStatus(): unknown {
    return this.overlay.hidden.at(-1)?.status;
  }
}

export interface World {
  backEnd: FakeBackEnd;
  provider: FakeProvider;
  bridge: ReturnType<typeof installBridge>["bridge"];
  calls: ReturnType<typeof installBridge>["calls"];
  // The commands the bridge answers, looked up at each call: a test may wrap one.
  handlers: Record<string, CommandHandler>;
  deps: RunnerDeps;
  ports: RunnerPorts;
  log: LogEntry[];
  lines: () => string[];
  settings: AppSettings;
}

// A fresh world: stored settings for the local custom provider (or the patch given), the back
// end and the provider, and the runner's dependencies with the real shell ports.
export async function makeWorld(
  options: BackEndOptions = {},
  answer: (request: ProviderRequest) => Reply = () => ({ pieces: plain("Good morning") }),
  settingsPatch: Partial<AppSettings> = {},
): Promise<World> {
  installStorage();
  beginSettingsSession();
  const backEnd = new FakeBackEnd(options);
  const provider = new FakeProvider(answer);
  const { bridge, calls, handlers } = installBridge({ ...backEnd.handlers(), ...provider.handlers() });
  await prepareSettings();
  const settings = saveSettings({
    activeProvider: "custom",
    customBaseUrls: { custom: ProviderBase },
    cleanPunctuation: false,
    ...settingsPatch,
  });
  const log: LogEntry[] = [];
  const addLog = (message: string, type: LogType = "info") => {
    log.push({ id: String(log.length), time: "", type, message });
  };
  const ports = shellPorts();
  const deps: RunnerDeps = {
    ports,
    state: newRunnerState(),
    settings: () => ({ ...settingsDefaults(), ...settings }),
    addLog,
  };
  return { backEnd, provider, bridge, calls, handlers, deps, ports, log, lines: () => log.map((e) => e.message), settings };
}

// The payloads the page broadcast under one event name.
export function emitted(world: World, event: string): unknown[] {
  return vi
    .mocked(world.bridge.emit)
    .mock.calls.filter(([name]) => name === event)
    .map(([, payload]) => payload);
}
