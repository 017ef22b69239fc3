// The root of the main window: the sidebar, the page area with its header, and the dialogs over
// them. It creates the one controller and hands its context record to every page.
import { CircleArrowUp, Minimize2, Moon, Sun } from "lucide-preact";
import type { ComponentType } from "preact";
import { useCallback, useEffect, useMemo, useState } from "preact/hooks";
import { hideMainToTray } from "../shared/commands";
import { LogoMark, Wordmark } from "./components/Brand";
import { NavItem } from "./components/NavItem";
import type { MainContext } from "./controller/context";
import { useMainController } from "./controller/use_main_controller";
import { AlreadyRunningNotice } from "./dialogs/AlreadyRunningNotice";
import type { OnboardingProps } from "./dialogs/OnboardingDialog";
import { UpdateNotice } from "./dialogs/UpdateNotice";
import { VoiceInputDialog } from "./dialogs/VoiceInputDialog";
import { MainPages, busyBadgeText, navigationTo, pageEntry, shownPageId } from "./main_pages";
import { DashboardPage } from "./pages/DashboardPage";
import { PageLoaders, type PageComponent } from "./page_loader";
import { useShortcutRecorder } from "./shortcut_recorder";
import { headerUpdateText, updateIsOffered } from "./update_texts";

type OnboardingComponent = ComponentType<OnboardingProps>;

const loadOnboarding = () => import("./dialogs/OnboardingDialog").then((m) => m.OnboardingDialog);

// Loads a component once, the first time `wanted` is true; null until it has arrived.
function useLoaded<T>(wanted: boolean, load: () => Promise<T>): T | null {
  const [loaded, setLoaded] = useState<T | null>(null);
  useEffect(() => {
    if (!wanted || loaded) return;
    let live = true;
    void load().then((value) => {
      if (live) setLoaded(() => value);
    });
    return () => {
      live = false;
    };
  }, [wanted, loaded, load]);
  return loaded;
}

// The seconds of "Working 9.9s" keep the room of two digits before the point, so the badge does
// not grow as a run passes ten seconds (tabular figures keep each digit one width, not their count).
function withCountingFigures(text: string) {
  return text.split(/(\d+\.\d)/).map((part, i) => (i % 2 === 1 ? <span class="badge-seconds">{part}</span> : part));
}

export function MainView({ ctx, ready }: { ctx: MainContext; ready: boolean }) {
  const pageId = shownPageId(ctx.showSettings, ctx.activeTab);
  const page = pageEntry(pageId);
  const [pages, setPages] = useState<Record<string, PageComponent>>({});
  const [noticeOpen, setNoticeOpen] = useState(false);
  const Onboarding = useLoaded<OnboardingComponent>(ctx.showOnboarding, loadOnboarding);

  // A page loaded once is kept; opening it again asks its loader for the module already loaded.
  useEffect(() => {
    const loader = PageLoaders[pageId];
    if (!loader) return;
    let live = true;
    void loader().then((component) => {
      if (live) setPages((known) => (known[pageId] ? known : { ...known, [pageId]: component }));
    });
    return () => {
      live = false;
    };
  }, [pageId]);

  const { setActiveTab, setShowSettings, addLog, toggleTheme } = ctx;
  const navigate = useCallback(
    (id: string) => {
      const to = navigationTo(id);
      if (to.activeTab !== undefined) setActiveTab(to.activeTab);
      setShowSettings(to.showSettings);
    },
    [setActiveTab, setShowSettings],
  );

  const update = ctx.update;
  const offered = updateIsOffered(update);
  // While a dialog is open, everything behind it is out of reach of the keyboard and the screen
  // reader.
  const dialogOpen = ctx.showOnboarding || ctx.showVoiceModal || noticeOpen;
  const Page = pages[pageId];
  const theme = ctx.theme;

  // Made again only when what it shows changes: each line a hotkey run logs renders the page
  // again, also in the tray, and the run waits for that render before its next step.
  const nav = useMemo(() => {
    const hideToTray = async () => {
      await hideMainToTray();
      addLog("Hidden to the system tray", "info");
    };
    return (
      <nav class="nav" aria-label="Main">
        <div class="nav-brand">
          <span class="nav-brand-mark">
            <LogoMark />
          </span>
          <span class="nav-brand-word">
            <Wordmark />
          </span>
        </div>
        <NavItem page={MainPages[0]!} active={pageId === "dashboard"} onClick={() => navigate("dashboard")} />
        <div class="nav-section" aria-hidden="true">
          Settings
        </div>
        {MainPages.slice(1).map((entry) => (
          <NavItem key={entry.id} page={entry} active={pageId === entry.id} onClick={() => navigate(entry.id)} />
        ))}
        <div class="nav-foot">
          {offered && (
            <UpdateNotice
              version={update.info?.version ?? ""}
              progress={update.status === "installing" ? (update.progress ?? null) : undefined}
              onDetails={() => navigate("language")}
            />
          )}
          <button type="button" class="nav-item" id="theme-toggle" title="Switch theme" onClick={toggleTheme}>
            {theme === "dark" ? <Sun size={17} aria-hidden="true" /> : <Moon size={17} aria-hidden="true" />}
            <span class="nav-label">{theme === "dark" ? "Light theme" : "Dark theme"}</span>
          </button>
          <button
            type="button"
            class="nav-item"
            id="hide-to-tray"
            title="Hide to the system tray"
            onClick={() => void hideToTray()}
          >
            <Minimize2 size={17} aria-hidden="true" />
            <span class="nav-label">Hide to tray</span>
          </button>
        </div>
      </nav>
    );
  }, [pageId, offered, update, theme, navigate, toggleTheme, addLog]);

  return (
    <>
      <div class="app" inert={dialogOpen || undefined} data-ready={ready ? "yes" : "no"}>
        {nav}
        <main class="page">
          <header class="page-head">
            <div class="page-head-text">
              <h1 class="page-title" id="page-title">
                {page.title}
              </h1>
              <span class="page-sub" id="page-sub">
                {page.sub}
              </span>
            </div>
            <div class="page-actions">
              {offered && (
                <button
                  type="button"
                  class="badge"
                  data-tone="accent"
                  id="update-badge"
                  onClick={() => navigate("language")}
                >
                  <CircleArrowUp size={14} aria-hidden="true" />
                  {headerUpdateText(update)}
                </button>
              )}
              <span class="badge" role="status" id="busy-badge" data-busy={ctx.isProcessing ? "yes" : "no"}>
                <span class="dot" data-tone={ctx.isProcessing ? "warning" : "success"} />
                {/* WebKitGTK tells a screen reader of a block added to a live region, never of
                    text changed in place nor of an added span: a new block for "Working" and for
                    "Ready" is announced, the seconds ticking inside it are not. */}
                <div key={ctx.isProcessing ? "working" : "ready"}>{withCountingFigures(busyBadgeText(ctx.isProcessing, ctx.elapsedSeconds))}</div>
              </span>
            </div>
          </header>
          <div class="page-body" data-page={pageId}>
            {pageId === "dashboard" ? (
              <DashboardPage key="dashboard" ctx={ctx} onNavigate={navigate} />
            ) : Page ? (
              <Page key={pageId} ctx={ctx} />
            ) : (
              <div key="loading" aria-busy="true" />
            )}
          </div>
        </main>
      </div>
      {Onboarding && (
        <Onboarding
          isOpen={ctx.showOnboarding}
          settings={ctx.settings}
          save={ctx.updateSettings}
          onComplete={() => ctx.setShowOnboarding(false)}
        />
      )}
      <VoiceDialogSlot ctx={ctx} />
      <AlreadyRunningNotice onOpenChange={setNoticeOpen} />
    </>
  );
}

// The voice dialog's place: mounted for the page's whole life, shown while showVoiceModal.
function VoiceDialogSlot({ ctx }: { ctx: MainContext }) {
  return (
    <VoiceInputDialog
      isOpen={ctx.showVoiceModal}
      targetHwnd={ctx.voiceTargetHwnd}
      onClose={() => ctx.setShowVoiceModal(false)}
      onSuccess={(text, hwnd) => void ctx.handleVoiceSuccess(text, hwnd)}
      onError={(text) => ctx.addLog(`Voice STT Error: ${text}`, "error")}
    />
  );
}

export function MainApp() {
  const ctx = useMainController();
  useShortcutRecorder(ctx);
  return <MainView ctx={ctx} ready={ctx.settingsReady} />;
}
