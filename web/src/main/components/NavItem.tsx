import type { MainPage } from "../main_pages";
import { PageGlyphs } from "./glyphs";

export function NavItem({ page, active, onClick }: { page: MainPage; active: boolean; onClick: () => void }) {
  const Icon = PageGlyphs[page.id] ?? PageGlyphs["dashboard"]!;
  return (
    <button
      type="button"
      class="nav-item"
      data-page={page.id}
      title={page.label}
      aria-current={active ? "page" : undefined}
      onClick={onClick}
    >
      <Icon size={17} aria-hidden="true" />
      <span class="nav-label">{page.label}</span>
    </button>
  );
}
