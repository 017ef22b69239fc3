import { BookOpen, CircleArrowUp, CircleX, Languages, Moon, Palette, Power, Sun } from "lucide-preact";
import { useState } from "preact/hooks";
import type { AppSettings } from "../../shared/settings";
import type { WindowTheme } from "../../shared/theme";
import { Alert } from "../components/Alert";
import { Card } from "../components/Card";
import { Field, SettingRow } from "../components/Field";
import { LanguageSelect } from "../components/LanguageSelect";
import { SegmentedControl } from "../components/SegmentedControl";
import { ToggleSwitch } from "../components/ToggleSwitch";
import type { MainContext } from "../controller/context";
import { SourceLanguages, TargetLanguages, sourceLanguageValue } from "../languages";
import { switchStartAtLogin as switchStartAtLoginWith } from "../controller/start_at_login";
import { updateIsInstallable, updateStatusText } from "../update_texts";

type BehaviourKey = "streamingEnabled" | "selectAllWhenEmpty" | "terminalReplace" | "cleanPunctuation" | "highlightChanges";

const ThemeOptions: { value: WindowTheme; label: preact.ComponentChildren }[] = [
  {
    value: "light",
    label: (
      <>
        <Sun size={14} aria-hidden="true" /> Light
      </>
    ),
  },
  {
    value: "dark",
    label: (
      <>
        <Moon size={14} aria-hidden="true" /> Dark
      </>
    ),
  },
];

const CheckHours = [
  { value: "0", label: "Off" },
  { value: "1", label: "Hourly" },
  { value: "6", label: "6 hours" },
  { value: "24", label: "Daily" },
];

// How a stored switch reads: most are on unless stored false; select-all only when stored true.
export function switchIsOn(settings: AppSettings, key: BehaviourKey | "checkForUpdates"): boolean {
  const stored = (settings as unknown as Record<string, unknown>)[key];
  return key === "selectAllWhenEmpty" ? stored === true : stored !== false;
}

const BehaviourRows: { title: string; desc: string; key: BehaviourKey; log?: (on: boolean) => string }[] = [
  {
    title: "Stream Popup review results",
    desc: "Shows the result as it is written. Translate & replace and Refine always wait for the complete result, so nothing half-written lands in your document.",
    key: "streamingEnabled",
    log: (on) => `Streaming ${on ? "enabled" : "disabled"} for Popup review`,
  },
  {
    title: "Select all when nothing is selected",
    desc: "Press a hotkey without selecting anything and Kestro selects all the text in the field (Ctrl+A) and uses that, handy in a chat box. Not used in terminals, and skipped when the field holds more than 4,000 characters.",
    key: "selectAllWhenEmpty",
  },
  {
    title: "Replace text in terminals",
    desc: "Terminals cannot paste over a selection, so Kestro erases the selected text from the end of the command line first. Select what you just typed at the prompt. Turn off to insert the result after it instead.",
    key: "terminalReplace",
  },
  {
    title: "Clean up punctuation",
    desc: "Replaces semicolons, dashes and curly quotes that the result added but your text did not have with plain punctuation. Words are never changed, and code is left alone.",
    key: "cleanPunctuation",
  },
  {
    title: "Highlight changes in Popup review",
    desc: "Underlines the words that were changed when the result is an edit of your text. Translations are not compared, since every word changes.",
    key: "highlightChanges",
  },
];

// The members of the main window's context this page uses.
export type PreferencesContext = Pick<
  MainContext,
  | "settings"
  | "update"
  | "version"
  | "theme"
  | "setTheme"
  | "addLog"
  | "updateSetting"
  | "checkUpdates"
  | "installAvailableUpdate"
  | "setShowOnboarding"
  | "setShowSettings"
>;

export function PreferencesPage({ ctx }: { ctx: PreferencesContext }) {
  const { settings, update } = ctx;
  const [loginProblem, setLoginProblem] = useState<string | null>(null);
  const available = update.status === "available";
  const installable = updateIsInstallable(update);
  const busy = update.status === "checking" || update.status === "installing";
  // A build without an update address never checks: nothing here to start or schedule.
  const checks = update.status !== "off";
  const hours = String(Number.isFinite(settings.updateCheckHours) ? settings.updateCheckHours : 6);

  const openGuide = () => {
    ctx.updateSetting("hasCompletedOnboarding", false);
    ctx.setShowOnboarding(true);
    ctx.setShowSettings(false);
    ctx.addLog("Opening the quick start guide", "info");
  };

  const switchStartAtLogin = (next: boolean) =>
    switchStartAtLoginWith(next, settings.startAtLogin === true, {
      setEnabled: (enabled) => ctx.updateSetting("startAtLogin", enabled),
      showProblem: setLoginProblem,
      addLog: ctx.addLog,
    });

  return (
    <div class="grid" id="preferences-page">
      <Card
        className="span-8"
        icon={Languages}
        title="Languages"
        sub="Default pair for Translate and Popup review."
      >
        <div class="pair">
          <Field label="Translate from">
            <LanguageSelect
              label="Source language"
              options={SourceLanguages}
              value={sourceLanguageValue(settings.sourceLang)}
              onChange={(value) => ctx.updateSetting("sourceLang", value)}
            />
          </Field>
          <Field label="Translate to">
            <LanguageSelect
              label="Target language"
              options={TargetLanguages}
              value={settings.targetLang}
              onChange={(value) => ctx.updateSetting("targetLang", value)}
            />
          </Field>
        </div>
      </Card>
      <Card
        className="span-4 stretch"
        icon={Palette}
        title="Appearance"
        sub="Applies to every Kestro window, including the overlay and popup."
      >
        <div class="bottom">
          <SegmentedControl block value={ctx.theme} options={ThemeOptions} onChange={ctx.setTheme} label="Theme" />
        </div>
      </Card>
      <Card
        className="span-4 stretch"
        icon={BookOpen}
        title="Quick start"
        sub="Walk through setup and the main hotkeys again."
      >
        <div class="bottom">
          <button type="button" class="btn" id="open-guide" onClick={openGuide}>
            Open guide
          </button>
        </div>
      </Card>
      <Card
        id="updates-card"
        className="span-8"
        icon={CircleArrowUp} accent={available}
        title="Updates"
        sub={`Kestro ${ctx.version}`}
      >
        <div>
          <SettingRow
            title={available ? `Kestro ${update.info?.version ?? ""}` : "Software update"}
            desc={<span id="update-status">{updateStatusText(update)}</span>}
          >
            {installable ? (
              <button type="button" class="btn btn-primary" id="install-update" onClick={() => void ctx.installAvailableUpdate()}>
                Install and restart
              </button>
            ) : checks ? (
              <button
                type="button"
                class="btn"
                id="check-updates"
                disabled={busy}
                onClick={() => void ctx.checkUpdates(true)}
              >
                Check now
              </button>
            ) : null}
          </SettingRow>
          {available && update.info?.notes && (
            <p class="small muted" id="release-notes" style={{ whiteSpace: "pre-line", overflowWrap: "anywhere", paddingBottom: "16px" }}>
              {update.info.notes}
            </p>
          )}
          {checks && (
            <>
              <SettingRow
                title="Check on startup"
                desc="Looks for a new version a few seconds after Kestro starts. Nothing installs without your click."
              >
                <ToggleSwitch
                  label="Check for updates on startup"
                  checked={switchIsOn(settings, "checkForUpdates")}
                  onChange={(on) => ctx.updateSetting("checkForUpdates", on)}
                />
              </SettingRow>
              <SettingRow
                title="Check automatically"
                desc="Keeps looking while Kestro runs in the tray. When a version is found, a notice appears in the sidebar."
              >
                <SegmentedControl
                  value={hours}
                  options={CheckHours}
                  label="Check automatically"
                  onChange={(value) => ctx.updateSetting("updateCheckHours", Number(value))}
                />
              </SettingRow>
            </>
          )}
        </div>
      </Card>
      <Card
        className="span-8"
        icon={Power}
        title="Behaviour"
      >
        <div>
          <SettingRow title="Start at log-in" desc="Kestro starts in the tray when you log in.">
            <ToggleSwitch
              label="Start at log-in"
              checked={settings.startAtLogin === true}
              onChange={(on) => void switchStartAtLogin(on)}
            />
          </SettingRow>
          {loginProblem && (
            <div style={{ paddingBottom: "16px" }}>
              <Alert tone="danger" icon={<CircleX size={16} />} id="login-problem">
                {loginProblem}
              </Alert>
            </div>
          )}
          {BehaviourRows.map((row) => (
            <SettingRow key={row.key} title={row.title} desc={row.desc}>
              <ToggleSwitch
                label={row.title}
                checked={switchIsOn(settings, row.key)}
                onChange={(on) => {
                  ctx.updateSetting(row.key, on);
                  if (row.log) ctx.addLog(row.log(on), "info");
                }}
              />
            </SettingRow>
          ))}
        </div>
      </Card>
    </div>
  );
}
