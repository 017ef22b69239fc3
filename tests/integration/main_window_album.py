"""Photographs every page of the main window and every step of the quick-start guide, at the
default and the smallest window size, light and dark, and measures in the real page what a
picture shows of the layout: nothing cut or sticking out, rows that belong together aligned, a
dialog that stays put as the user steps through it, a page that does not shift sideways when it
starts to scroll.

The same album can be made of another build of Kestro (an older one, for a before-and-after
comparison): it only uses what the main window has long had."""

import html
import os

from harness import Kestro, wait_for
from main_window import MainWindow

PAGES = ("dashboard", "providers", "prompts", "shortcuts", "language")
SIZES = ((1120, 760), (900, 620))
THEMES = ("light", "dark")

# What the user had set up when the pictures were taken: two endpoints of their own, one with a
# name longer than a tile, the other active; their own translate prompt, which names no target
# language.
ACTIVE_PRESET = ("Local test server", "http://127.0.0.1:11434/v1", "llama3.2:latest")
OTHER_PRESET = ("OpenRouter via company proxy", "https://llm-proxy.example.com/openrouter/v1",
                "anthropic/claude-3.5-haiku")
OWN_PROMPT = "Translate the text between the markers. Keep its tone and its line breaks."

# Every element whose box leaves its card or dialog, or the window sideways, and every element
# whose own text is wider than itself without being cut on purpose (an ellipsis or a scroller).
LAYOUT_PROBLEMS = r"""
const problems = [];
const where = (el) => el.id ? '#' + el.id : el.tagName.toLowerCase() + '.' + [...el.classList].join('.')
  + ' "' + (el.textContent || '').trim().slice(0, 30) + '"';
const visible = (r) => r.width > 0 && r.height > 0;
for (const box of document.querySelectorAll('.card, .modal')) {
  const outer = box.getBoundingClientRect();
  for (const el of box.querySelectorAll('*')) {
    const r = el.getBoundingClientRect();
    if (!visible(r) || getComputedStyle(el).visibility === 'hidden') continue;
    const scrolled = el.closest('.log') && el.closest('.log') !== el;
    if (r.left < outer.left - 1 || r.right > outer.right + 1 ||
        (!scrolled && (r.top < outer.top - 1 || r.bottom > outer.bottom + 1)))
      problems.push('outside its ' + box.className.split(' ')[0] + ': ' + where(el));
  }
}
for (const el of document.querySelectorAll('.app *, .modal *')) {
  const r = el.getBoundingClientRect();
  if (!visible(r)) continue;
  if (r.left < -1 || r.right > innerWidth + 1) problems.push('outside the window: ' + where(el));
  const style = getComputedStyle(el);
  const ownText = [...el.childNodes].some((n) => n.nodeType === Node.TEXT_NODE && n.textContent.trim());
  if (ownText && el.clientWidth > 0 && el.scrollWidth > el.clientWidth + 1 && style.textOverflow !== 'ellipsis'
      && !['auto', 'scroll', 'hidden'].includes(style.overflowX) && el.tagName !== 'svg')
    problems.push('content wider than the box: ' + where(el));
}
return [...new Set(problems)];
"""

# Every text shown cut (an ellipsis, the end of a clamped paragraph, a box that hides the rest)
# with whether its whole text is at hand as a tooltip.
CUT_TEXTS = r"""
const cut = [];
for (const el of document.querySelectorAll('.app *, .modal *')) {
  if (el.tagName === 'svg' || el.closest('svg') || el.closest('[inert]')) continue;
  const ownText = [...el.childNodes].some((n) => n.nodeType === Node.TEXT_NODE && n.textContent.trim());
  if (!ownText || el.clientWidth === 0) continue;
  const style = getComputedStyle(el);
  if (['auto', 'scroll'].includes(style.overflowY) || ['auto', 'scroll'].includes(style.overflowX)) continue;
  const hides = style.textOverflow === 'ellipsis' || ['hidden', 'clip'].includes(style.overflowX)
    || ['hidden', 'clip'].includes(style.overflowY);
  if (!hides) continue;
  // Whole pixels, rounded up: a text a fraction wider than its box already ends in an ellipsis.
  if (el.scrollWidth <= el.clientWidth && el.scrollHeight <= el.clientHeight) continue;
  const text = el.textContent.trim();
  const tip = el.closest('[title]')?.getAttribute('title') ?? '';
  cut.push({text, tooltip: tip.trim() === text});
}
return cut;
"""

# The scroll area's inner width, which a scroll bar that comes and goes would change.
CONTENT_WIDTH = "return document.querySelector('.page-body').clientWidth"

# The Dashboard's rows that belong together: the two run cards' key-and-button rows, and each
# hotkey's combination on the line of its name.
DASHBOARD_ROWS = r"""
const problems = [];
const rect = (s) => document.querySelector(s).getBoundingClientRect();
const runs = ['#run-replace', '#run-popup'].map((card) => rect(card + ' .run-row'));
if (Math.abs(runs[0].top - runs[1].top) > 1)
  problems.push(`the run cards' rows stand ${Math.round(runs[1].top - runs[0].top)} px apart`);
for (const row of document.querySelectorAll('#hotkeys-card .hotkey-row')) {
  const name = row.querySelector('.grow').getBoundingClientRect();
  const keys = row.querySelector('.kbd').getBoundingClientRect();
  if (Math.abs((name.top + name.bottom) / 2 - (keys.top + keys.bottom) / 2) > 3)
    problems.push('the combination of "' + row.textContent.trim() + '" is on a line of its own');
}
return problems;
"""

# Provider tiles side by side whose names do not start on one line.
TILE_ROWS = r"""
const rows = {};
for (const tile of document.querySelectorAll('.tiles .tile')) {
  const top = Math.round(tile.getBoundingClientRect().top);
  (rows[top] = rows[top] || []).push(tile.querySelector('.tile-name').getBoundingClientRect().top);
}
return Object.values(rows).filter((names) => Math.max(...names) - Math.min(...names) > 1)
  .map((names) => 'tile names side by side start at ' + names.map(Math.round).join(', '));
"""

# The width of the busy badge as each digit and each count of digits would make it: one width, so
# it never twitches nor grows as a run passes ten seconds.
BADGE_WIDTHS = r"""
const badge = document.querySelector('#busy-badge');
const twin = badge.cloneNode(true);
twin.removeAttribute('id');
twin.removeAttribute('role');
twin.style.position = 'absolute';
twin.style.visibility = 'hidden';
badge.parentNode.appendChild(twin);
const widths = {};
// As the page renders a run's badge: the seconds in a span of their own.
for (const seconds of ['0.0', '1.1', '4.7', '8.8', '12.3', '59.9']) {
  twin.lastChild.innerHTML = 'Working <span class="badge-seconds">' + seconds + '</span>s';
  widths['Working ' + seconds + 's'] = twin.getBoundingClientRect().width;
}
twin.remove();
return widths;
"""

# Where the warning of the Prompts page stands in the page as it opens.
WARNING_IN_VIEW = r"""
const body = document.querySelector('.page-body');
const warning = document.querySelector('#prompt-translate .alert[data-tone="warning"]');
if (!warning) return 'no warning';
return body.scrollTop === 0 && warning.getBoundingClientRect().bottom <= body.getBoundingClientRect().bottom
  ? 'in view' : 'below the fold';
"""

# The guide's box and its primary button (its right edge: the label changes at the last step),
# whose place must not change from step to step.
GUIDE_GEOMETRY = r"""
const box = document.querySelector('#onboarding').getBoundingClientRect();
const button = document.querySelector('#onboarding .modal-foot .btn-primary').getBoundingClientRect();
return [box.left, box.top, box.width, box.height, button.right, button.top].map(Math.round);
"""


class Album:
    """Takes the pictures of one running Kestro into `folder` and collects what it finds wrong."""

    def __init__(self, kestro: Kestro, folder: str):
        self.kestro = kestro
        self.window = MainWindow(kestro)
        self.folder = folder
        self.problems = []
        self.shots = []

    def note(self, where, problems):
        self.problems.extend(f"{where}: {problem}" for problem in problems)

    def shoot(self, name):
        # A moment for what just appeared to end its enter animation.
        self.window.eval("await new Promise(r => setTimeout(r, 250)); return true;")
        path = os.path.join(self.folder, name + ".png")
        self.kestro.snapshot(path)
        self.shots.append(name)
        return path

    # -- the user's setup ------------------------------------------------------------------
    def set_up(self):
        w = self.window
        w.finish_quick_start()
        w.resize(*SIZES[0])
        w.open_page("providers")
        for name, base, model in (OTHER_PRESET, ACTIVE_PRESET):
            w.click('.tile[data-provider="custom"]')
            w.wait("#new-custom-card")
            w.set_value("#preset-name", name)
            w.set_value("#custom-base-url", base)
            w.set_value("#custom-model", model)
            w.click("#save-preset")
            wait_for(lambda: name in w.texts(".tile[data-preset] .tile-name"), what=f"the preset {name}")
        presets = w.eval("return [...document.querySelectorAll('.tile[data-preset]')].map(t => t.dataset.preset)")
        # The active one is the one the user works with: chosen, so its values fill the slot.
        active = presets[w.texts(".tile[data-preset] .tile-name").index(ACTIVE_PRESET[0])]
        w.click(f'.tile[data-preset="{active}"]')
        wait_for(lambda: w.attr(f'.tile[data-preset="{active}"]', "aria-pressed") == "true",
                 what="the local preset chosen")
        w.open_page("prompts")
        w.click("#prompts-page [role=switch]")
        wait_for(lambda: w.settings().get("prompts", {}).get("useCustom") is True, what="own prompts on")
        w.set_value("#prompt-translate textarea", OWN_PROMPT)
        wait_for(lambda: w.settings().get("prompts", {}).get("translate") == OWN_PROMPT,
                 what="the prompt stored")

    def use_theme(self, theme):
        w = self.window
        if w.eval("return document.documentElement.dataset.theme") != theme:
            w.click("#theme-toggle")
            wait_for(lambda: w.eval("return document.documentElement.dataset.theme") == theme, what=theme)

    # -- the pictures ----------------------------------------------------------------------
    def guide(self, theme, size):
        """Opens the guide from Preferences and walks it to its end, changing nothing."""
        w = self.window
        label = f"{size[0]}x{size[1]}-{theme}"
        w.open_page("language")
        w.click("#open-guide")
        w.wait("#onboarding", what="the quick-start dialog")
        places = []
        for step in (1, 2, 3):
            w.wait(f'#onboarding [data-step="{step}"]', what=f"step {step}")
            self.shoot(f"quick-start-{step}-{label}")
            where = f"quick start step {step} at {label}"
            self.note(where, w.eval(LAYOUT_PROBLEMS))
            self.note(where, [f'"{c["text"]}" is cut' for c in w.eval(CUT_TEXTS)])
            places.append(w.eval(GUIDE_GEOMETRY))
            w.click("#onboarding-next" if step < 3 else "#onboarding-finish")
        wait_for(lambda: not w.exists("#onboarding"), what="the dialog to close")
        if any(place != places[0] for place in places):
            self.note(f"quick start at {label}", [f"the dialog and its button move between steps: {places}"])

    def pages(self, theme, size):
        w = self.window
        label = f"{size[0]}x{size[1]}-{theme}"
        widths = {}
        for page in PAGES:
            w.open_page(page)
            path = self.shoot(f"{page}-{label}")
            where = f"{page} at {label}"
            self.note(where, w.eval(LAYOUT_PROBLEMS))
            self.note(where, [f'"{c["text"]}" is cut' for c in w.eval(CUT_TEXTS)])
            widths[page] = w.eval(CONTENT_WIDTH)
            if page == "dashboard":
                self.note(where, w.eval(DASHBOARD_ROWS))
                badge = w.eval(BADGE_WIDTHS)
                if len(set(round(width, 1) for width in badge.values())) > 1:
                    self.note(where, [f"the busy badge's width changes with its digits: {badge}"])
            if page == "providers":
                self.note(where, w.eval(TILE_ROWS))
            if page == "prompts":
                place = w.eval(WARNING_IN_VIEW)
                if place != "in view":
                    self.note(where, [f"the target language warning is {place}"])
            assert os.path.getsize(path) > 10_000, path
        if len(set(widths.values())) > 1:
            self.note(f"pages at {label}", [f"the content width changes from page to page: {widths}"])

    def readme_pictures(self):
        """The README's pictures (docs/screenshots/): the Dashboard and the Providers page at the
        default size, light, with the activity of choosing the local server only."""
        w = self.window
        w.open_page("dashboard")
        w.click("#clear-activity")
        w.open_page("providers")
        w.click('.tile[data-preset][aria-pressed="true"]')
        self.shoot("readme-providers")
        w.open_page("dashboard")
        self.shoot("readme-dashboard")

    def make(self):
        """Every page and guide step, both sizes, both themes; answers the problems found."""
        self.set_up()
        for theme in THEMES:
            self.use_theme(theme)
            for size in SIZES:
                self.window.resize(*size)
                self.guide(theme, size)
                self.pages(theme, size)
        self.use_theme("light")
        self.window.resize(*SIZES[0])
        self.readme_pictures()
        with open(os.path.join(self.folder, "problems.txt"), "w") as out:
            out.write("".join(problem + "\n" for problem in self.problems) or "none\n")
        return self.problems


def write_comparison(folder, shots, before="before", after="."):
    """A page that shows each picture of the older build beside the same one of this build."""
    rows = "".join(
        f"<h2>{html.escape(name)}</h2><div class=pair>"
        f"<figure><img src='{before}/{name}.png'><figcaption>before</figcaption></figure>"
        f"<figure><img src='{after}/{name}.png'><figcaption>after</figcaption></figure></div>"
        for name in shots)
    page = ("<!doctype html><meta charset=utf-8><title>Kestro main window, before and after</title>"
            "<style>body{font:14px sans-serif;margin:24px}.pair{display:flex;gap:16px;align-items:flex-start}"
            "figure{margin:0}img{max-width:48vw;border:1px solid #ccc}</style>" + rows)
    with open(os.path.join(folder, "compare.html"), "w") as out:
        out.write(page)
