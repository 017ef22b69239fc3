import { Activity, ArrowRight, CircleCheck, CircleX, Eye, Info, Mic, RotateCcw, Sparkles, Trash2, Zap, type LucideIcon } from "lucide-preact";
import type { VNode } from "preact";
import { useEffect, useMemo, useRef, useState } from "preact/hooks";
import { hideStatusOverlay, setOverlayPhase, showStatusOverlay } from "../../shared/commands";
import { DefaultShortcuts, type ShortcutSettings } from "../../shared/settings";
import { Alert } from "../components/Alert";
import { Card } from "../components/Card";
import { Field } from "../components/Field";
import { FitText } from "../components/FitText";
import { Kbd } from "../components/Kbd";
import { LanguageSelect } from "../components/LanguageSelect";
import type { LogEntry, LogType, MainContext } from "../controller/context";
import { settingsProblemLine } from "../controller/settings_problem_lines";
import { realClock, type Clock } from "../controller/busy_state";
import { runCountdown } from "../controller/run_countdown";
import { runButtonDisabled, runButtonLabel, type Countdown } from "../dashboard_run";
import { SourceLanguages, TargetLanguages, sourceLanguageValue } from "../languages";
import { activeProviderName } from "../provider_view";
import "./DashboardPage.css";

const LogKindGlyphs: Record<LogType, LucideIcon> = {
  success: CircleCheck,
  error: CircleX,
  hotkey: Zap,
  info: Info,
};

const HotkeyRows: { label: string; key: keyof ShortcutSettings; icon: LucideIcon; fallback: boolean }[] = [
  { label: "Translate & replace", key: "translateReplace", icon: Zap, fallback: false },
  { label: "Popup review", key: "popupReview", icon: Eye, fallback: false },
  { label: "Refine & replace", key: "refineReplace", icon: Sparkles, fallback: true },
  { label: "Voice input", key: "voiceInput", icon: Mic, fallback: true },
  { label: "Undo replace", key: "undoReplace", icon: RotateCcw, fallback: true },
];

// Each line of a hotkey run renders the page again, in the tray too, and the run waits for it: a
// row is made once for its entry and given back unchanged after that (Preact skips an element it
// has seen), so a new line renders one row rather than the fifty before it.
const logRows = new WeakMap<LogEntry, VNode>();

function logRow(entry: LogEntry): VNode {
  let row = logRows.get(entry);
  if (!row) {
    const Icon = LogKindGlyphs[entry.type] ?? Info;
    row = (
      <div class="log-row" data-type={entry.type} data-id={entry.id} key={entry.id}>
        <Icon size={14} aria-hidden="true" />
        <span class="log-time">{entry.time}</span>
        <span class="log-message">{entry.message}</span>
      </div>
    );
    logRows.set(entry, row);
  }
  return row;
}

// The countdown reads the monotonic clock, which a change of the system time does not move.
const PageClock: Clock = { now: () => performance.now(), every: realClock.every };

function RunCard(props: {
  icon: LucideIcon;
  title: string;
  desc: string;
  keys: string;
  primary?: boolean | undefined;
  armed: boolean;
  disabled: boolean;
  label: string;
  onRun: () => void;
  id: string;
}) {
  return (
    <Card
      id={props.id}
      className="span-4 stretch"
      icon={props.icon}
      accent={props.primary}
      title={props.title}
      sub={props.desc}
      selected={props.armed}
    >
      {/* At the card's foot, so the two cards' keys and buttons line up when one description
          takes another line. */}
      <div class="row run-row bottom">
        <Kbd>{props.keys}</Kbd>
        <span class="spacer" />
        <button
          type="button"
          class={props.primary ? "btn btn-primary run-button" : "btn run-button"}
          disabled={props.disabled}
          onClick={props.onRun}
        >
          {props.label}
        </button>
      </div>
    </Card>
  );
}

// The members of the main window's context this page uses.
export type DashboardContext = Pick<
  MainContext,
  | "settings"
  | "isProcessing"
  | "debugLogs"
  | "setDebugLogs"
  | "addLog"
  | "updateSetting"
  | "runPipeline"
  | "settingsProblems"
>;

export function DashboardPage({ ctx, onNavigate }: { ctx: DashboardContext; onNavigate: (id: string) => void }) {
  const { settings, isProcessing, debugLogs, addLog, updateSetting } = ctx;
  const [countdown, setCountdown] = useState<Countdown | null>(null);
  // The latest of each, for the countdown made once for the page's life.
  const latest = useRef({ run: ctx.runPipeline, addLog });
  latest.current = { run: ctx.runPipeline, addLog };
  const [runs] = useState(() =>
    runCountdown({
      clock: PageClock,
      show: setCountdown,
      run: (action) => void latest.current.run(action),
      addLog: (message, type) => latest.current.addLog(message, type),
    }),
  );
  // Leaving the page drops the countdown silently; nothing runs.
  useEffect(() => runs.drop, [runs]);
  const onRun = runs.press;

  const testOverlay = async () => {
    addLog("Testing the status overlay", "info");
    await showStatusOverlay("translate");
    setTimeout(() => void setOverlayPhase("translate"), 900);
    setTimeout(() => void setOverlayPhase("pasting"), 2400);
    setTimeout(() => {
      void hideStatusOverlay("ok").then(() => addLog("Status overlay test complete", "success"));
    }, 3000);
  };

  const model = settings.models[settings.activeProvider] || "Default model";

  // Made again only when what they show changes: each line a hotkey run logs renders this page
  // again, also in the tray, and the run waits for that render before its next step. (onRun
  // stays the same function: the page's one countdown.)
  const settingsCards = useMemo(
    () => (
      <>
        <Card
          id="provider-card"
          className="span-3 stretch"
          title="Provider"
          sub="Change provider or key"
          onOpen={() => onNavigate("providers")}
        >
          <div class="bottom stack" style={{ gap: "6px" }}>
            <FitText className="stat-value" id="active-provider-name" text={activeProviderName(settings)} max={40} min={24} />
            <div class="mono small faint ellipsis" title={model} id="active-model">
              {model}
            </div>
          </div>
        </Card>
        <Card className="span-5 stretch" title="Languages" sub="Applies to Translate and Popup review">
          <div class="bottom row" style={{ alignItems: "flex-end" }}>
            <div class="grow">
              <Field label="From">
                <LanguageSelect
                  label="Source language"
                  options={SourceLanguages}
                  value={sourceLanguageValue(settings.sourceLang)}
                  onChange={(value) => updateSetting("sourceLang", value)}
                />
              </Field>
            </div>
            <ArrowRight size={16} class="faint" style={{ marginBottom: "11px", flexShrink: 0 }} aria-hidden="true" />
            <div class="grow">
              <Field label="To">
                <LanguageSelect
                  label="Target language"
                  options={TargetLanguages}
                  value={settings.targetLang}
                  onChange={(value) => updateSetting("targetLang", value)}
                />
              </Field>
            </div>
          </div>
        </Card>
      </>
    ),
    [settings, model, onNavigate, updateSetting],
  );
  const runCards = useMemo(
    () => (
      <>
        <RunCard
          id="run-replace"
          icon={Zap}
          title="Translate & replace"
          desc="Copies your selection, translates it and pastes the result over it."
          keys={settings.shortcuts.translateReplace}
          primary
          armed={countdown?.action === "replace"}
          disabled={runButtonDisabled("replace", countdown, isProcessing)}
          label={runButtonLabel("replace", countdown, isProcessing)}
          onRun={() => onRun("replace")}
        />
        <RunCard
          id="run-popup"
          icon={Eye}
          title="Popup review"
          desc="Shows the result next to your cursor so you can check it first."
          keys={settings.shortcuts.popupReview}
          armed={countdown?.action === "popup"}
          disabled={runButtonDisabled("popup", countdown, isProcessing)}
          label={runButtonLabel("popup", countdown, isProcessing)}
          onRun={() => onRun("popup")}
        />
      </>
    ),
    [settings.shortcuts, countdown, isProcessing, onRun],
  );
  const hotkeysCard = useMemo(() => {
    const combo = (key: keyof ShortcutSettings, fallback: boolean) =>
      fallback ? settings.shortcuts[key] || DefaultShortcuts[key] : settings.shortcuts[key];
    return (
      <Card
        className="span-3 hotkeys-card"
        title="Hotkeys"
        sub="Work in any app"
        onOpen={() => onNavigate("shortcuts")}
        id="hotkeys-card"
      >
        <div class="stack">
          {HotkeyRows.map((row) => {
            const Icon = row.icon;
            return (
              <div class="hotkey-row" key={row.key}>
                <Icon size={14} aria-hidden="true" />
                <span class="grow ellipsis">{row.label}</span>
                <Kbd>{combo(row.key, row.fallback)}</Kbd>
              </div>
            );
          })}
        </div>
      </Card>
    );
  }, [settings.shortcuts, onNavigate]);

  return (
    <div class="grid dashboard-grid" id="dashboard-page">
      {ctx.settingsProblems.length > 0 && (
        <div class="span-8">
          <Alert tone="danger" icon={<CircleX size={16} aria-hidden="true" />} id="settings-store-notice">
            {ctx.settingsProblems.map(settingsProblemLine).join("\n")}
          </Alert>
        </div>
      )}
      {settingsCards}
      {runCards}
      {hotkeysCard}
      <Card
        id="activity-card"
        className="span-5 activity-card"
        icon={Activity}
        title="Activity"
        sub={debugLogs.length === 0 ? "Nothing yet this session" : `${debugLogs.length} recent events`}
        corner={
          <div class="card-corner">
            <button
              type="button"
              class="btn btn-sm"
              id="test-overlay"
              title="Show the status overlay for 3 seconds"
              onClick={() => void testOverlay()}
            >
              Test overlay
            </button>
            <button
              type="button"
              class="btn btn-sm btn-icon"
              id="clear-activity"
              title="Clear activity"
              aria-label="Clear activity"
              onClick={() => ctx.setDebugLogs([])}
            >
              <Trash2 size={14} aria-hidden="true" />
            </button>
          </div>
        }
      >
        {/* A stop in the tab order once it has entries: the arrow and page keys then scroll the
            older entries into view, which otherwise only the mouse wheel reaches. */}
        <div class="log" id="activity-log" role="log" aria-label="Activity" tabIndex={debugLogs.length > 0 ? 0 : undefined}>
          {debugLogs.length === 0 ? (
            <div class="empty">
              Select text in any app and press <Kbd>{settings.shortcuts.translateReplace}</Kbd>.
            </div>
          ) : (
            debugLogs.map(logRow)
          )}
        </div>
      </Card>
    </div>
  );
}
