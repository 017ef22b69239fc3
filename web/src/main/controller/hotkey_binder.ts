// Ties the five global hotkeys to the main page: sends the settings' five combinations to the
// back end's registry and reports its answer, and turns each "hotkey-action" into a call of the
// matching handler.

import type { Unlisten } from "../../shared/bridge";
import { DefaultShortcuts, type ShortcutSettings } from "../../shared/settings";
import type { AddLog, Cell } from "./context";

export type HotkeyAction = "translate" | "popup" | "refine" | "voice" | "undo";
export type HotkeyHandlers = Record<HotkeyAction, () => unknown>;
export type ShortcutTexts = [translate: string, popup: string, refine: string, voice: string, undo: string];

export const HotkeyActionLabels: Readonly<Record<HotkeyAction, string>> = {
  translate: "Translate & Replace",
  popup: "Popup Review",
  refine: "Refine & Replace",
  voice: "Voice Input Mode",
  undo: "Undo Replace",
};

const ExpectedCount = 5;
const PickAnother = " — that hotkey will not respond; pick another combo in Settings → Shortcuts";

// The five texts in action order; an empty or missing one is replaced by its default.
export function shortcutTexts(shortcuts: Partial<ShortcutSettings> | undefined): ShortcutTexts {
  const pick = (key: keyof ShortcutSettings) => {
    const text = shortcuts?.[key];
    return typeof text === "string" && text !== "" ? text : DefaultShortcuts[key];
  };
  return [
    pick("translateReplace"),
    pick("popupReview"),
    pick("refineReplace"),
    pick("voiceInput"),
    pick("undoReplace"),
  ];
}

export type SendShortcuts = (...texts: ShortcutTexts) => Promise<string | null>;

export async function registerShortcuts(send: SendShortcuts, texts: ShortcutTexts, onLog: AddLog): Promise<void> {
  try {
    const answer = await send(...texts);
    const [translate, popup, refine, voice, undo] = texts;
    const list = `${translate}, ${popup}, ${refine}, ${voice} & ${undo}`;
    if (answer?.startsWith(`Registered ${ExpectedCount}/${ExpectedCount}`)) {
      onLog(`${answer} — ${list}`, "info");
    } else {
      onLog((answer ?? "Shortcut binding returned nothing") + PickAnother, "error");
    }
  } catch (error) {
    onLog(`Shortcut binding error: ${error instanceof Error ? error.message : String(error)}`, "error");
  }
}

function isAction(name: unknown): name is HotkeyAction {
  return typeof name === "string" && Object.hasOwn(HotkeyActionLabels, name);
}

// Reads the cells at the moment of the press, so the one subscription always reaches the
// current handlers. The handler is not waited for: overlapping runs are the runner's concern.
export function dispatchHotkey(payload: unknown, handlers: Cell<HotkeyHandlers>, onLog: Cell<AddLog>): void {
  if (!isAction(payload)) return;
  const handler = handlers.current[payload];
  onLog.current(`Hotkey PRESSED: ${HotkeyActionLabels[payload]}`, "hotkey");
  try {
    void Promise.resolve(handler()).catch(() => undefined);
  } catch {
    // the handlers never throw; a press must not break the subscription if one did
  }
}

export type Listen = (event: string, handler: (payload: unknown) => void) => Promise<Unlisten>;

// Subscriptions made when the page starts and dropped when it closes; one confirmed only after
// the close is dropped at once. Answers the function that closes them.
export function subscribeAll(listen: Listen, subscriptions: [string, (payload: unknown) => void][]): () => void {
  let closed = false;
  const unlistens: Unlisten[] = [];
  for (const [event, handler] of subscriptions) {
    void listen(event, handler)
      .then((unlisten) => {
        if (closed) void unlisten().catch(() => undefined);
        else unlistens.push(unlisten);
      })
      .catch(() => undefined);
  }
  return () => {
    closed = true;
    for (const unlisten of unlistens.splice(0)) void unlisten().catch(() => undefined);
  };
}
