// The five pages of the main window in navigation order, and which one the window shows.

export interface MainPage {
  id: string;
  label: string;
  title: string;
  sub: string;
}

export const MainPages: readonly MainPage[] = [
  { id: "dashboard", label: "Dashboard", title: "Dashboard", sub: "Active setup, quick runs and activity" },
  { id: "providers", label: "Providers", title: "Providers", sub: "Where your text is sent, and with which key" },
  { id: "prompts", label: "Prompts", title: "Prompts", sub: "What Kestro asks the model to do" },
  { id: "shortcuts", label: "Shortcuts", title: "Shortcuts", sub: "Global hotkeys that work in any app" },
  { id: "language", label: "Preferences", title: "Preferences", sub: "Languages, appearance and startup" },
];

// The settings pages keep the last one opened; the Dashboard is shown whenever none is.
export function shownPageId(showSettings: boolean, activeTab: string): string {
  return showSettings ? activeTab : "dashboard";
}

export function pageEntry(id: string): MainPage {
  return MainPages.find((page) => page.id === id) ?? MainPages[0]!;
}

export interface Navigation {
  showSettings: boolean;
  activeTab?: string;
}

// Where a click on a page id leads: the Dashboard leaves the last settings page as it was.
export function navigationTo(id: string): Navigation {
  return id === "dashboard" ? { showSettings: false } : { showSettings: true, activeTab: id };
}

// "Working 1.2s" while a run is busy, else "Ready".
export function busyBadgeText(isProcessing: boolean, elapsedSeconds: number): string {
  return isProcessing ? `Working ${elapsedSeconds.toFixed(1)}s` : "Ready";
}
