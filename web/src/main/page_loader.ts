// The pages the Dashboard does not need are loaded when first opened, so start-up parses only
// what the first frame shows. Each loader answers the page's component.
import type { ComponentType } from "preact";
import type { MainContext } from "./controller/context";

export type PageComponent = ComponentType<{ ctx: MainContext }>;

export const PageLoaders: Readonly<Record<string, () => Promise<PageComponent>>> = {
  providers: () => import("./pages/ProvidersPage").then((m) => m.ProvidersPage),
  prompts: () => import("./pages/PromptsPage").then((m) => m.PromptsPage),
  shortcuts: () => import("./pages/ShortcutsPage").then((m) => m.ShortcutsPage),
  language: () => import("./pages/PreferencesPage").then((m) => m.PreferencesPage),
};
