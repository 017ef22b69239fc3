// The glyph of each page of the main window, by page id.
import { BookOpen, Globe, Keyboard, LayoutGrid, SlidersVertical, type LucideIcon } from "lucide-preact";

export const PageGlyphs: Readonly<Record<string, LucideIcon>> = {
  dashboard: LayoutGrid,
  providers: Globe,
  prompts: BookOpen,
  shortcuts: Keyboard,
  language: SlidersVertical,
};
