// The theme every page starts from. There is one light theme for now; pages mark the document
// with it so stylesheets can key off [data-theme] once more themes arrive.

export type ThemeName = "light";

export const defaultTheme: ThemeName = "light";

export function applyTheme(doc: Document, theme: ThemeName = defaultTheme): void {
  doc.documentElement.dataset["theme"] = theme;
}
