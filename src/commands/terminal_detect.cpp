#include "commands/terminal_detect.hpp"

#include <algorithm>
#include <array>

#include "core/log_line.hpp"
#include "core/text.hpp"

namespace kestro {
namespace {

enum class Tested { Process, WindowClass };

struct SubstringRule {
  Tested tested;
  std::string_view contains;
  TerminalKind kind;
};

// Tried in this order; the first rule whose text occurs in the lower-cased name decides.
constexpr std::array<SubstringRule, 11> kSubstringRules = {{
    {Tested::Process, "windowsterminal", TerminalKind::ModernTerminal},
    {Tested::Process, "alacritty", TerminalKind::ModernTerminal},
    {Tested::Process, "wezterm", TerminalKind::ModernTerminal},
    {Tested::Process, "kitty", TerminalKind::ModernTerminal},
    {Tested::WindowClass, "cascadia_host_window_class", TerminalKind::ModernTerminal},
    {Tested::Process, "cmd.exe", TerminalKind::ClassicConsole},
    {Tested::Process, "powershell.exe", TerminalKind::ClassicConsole},
    {Tested::Process, "conhost.exe", TerminalKind::ClassicConsole},
    {Tested::Process, "mintty.exe", TerminalKind::ClassicConsole},
    {Tested::Process, "bash.exe", TerminalKind::ClassicConsole},
    {Tested::WindowClass, "consolewindowclass", TerminalKind::ClassicConsole},
}};

// The X11 terminals, after the rules above, by the exact process image name or window class.
// Exact names, because a substring would mistake lxterminal for xterm. VTE-based and the newer
// terminals paste the clipboard with Ctrl+Shift+V and copy with Ctrl+Shift+C; the xterm family
// pastes the primary selection with Shift+Insert and has the selection there already.
constexpr std::array<std::string_view, 20> kModernTerminalNames = {"gnome-terminal-server",
                                                                   "gnome-terminal",
                                                                   "xfce4-terminal",
                                                                   "lxterminal",
                                                                   "tilix",
                                                                   "terminator",
                                                                   "konsole",
                                                                   "foot",
                                                                   "footclient",
                                                                   "alacritty",
                                                                   "kitty",
                                                                   "wezterm",
                                                                   "wezterm-gui",
                                                                   "org.wezfurlong.wezterm",
                                                                   "mate-terminal",
                                                                   "qterminal",
                                                                   "terminology",
                                                                   "sakura",
                                                                   "guake",
                                                                   "tilda"};
constexpr std::array<std::string_view, 6> kClassicConsoleNames = {
    "xterm", "uxterm", "rxvt", "urxvt", "urxvtd", "rxvt-unicode"};

template <std::size_t N>
bool names_one_of(const WindowIdentity& identity, const std::array<std::string_view, N>& names) {
  return std::any_of(names.begin(), names.end(), [&](std::string_view name) {
    return identity.process == name || identity.window_class == name;
  });
}

// The part after the last path separator (either kind, so a Windows path reads the same).
std::string_view base_name(std::string_view path) {
  auto cut = path.find_last_of("/\\");
  return cut == std::string_view::npos ? path : path.substr(cut + 1);
}

}  // namespace

std::string_view paste_combo_of(TerminalKind kind) {
  switch (kind) {
    case TerminalKind::ModernTerminal:
      return kComboCtrlShiftV;
    case TerminalKind::ClassicConsole:
      return kComboShiftInsert;
    case TerminalKind::OrdinaryApplication:
      break;
  }
  return kComboCtrlV;
}

bool is_paste_combo(std::string_view text) {
  return text == kComboCtrlV || text == kComboCtrlShiftV || text == kComboShiftInsert;
}

WindowIdentity read_window_identity(Desktop& desktop, WindowHandle window) {
  WindowIdentity identity;
  if (window == 0) return identity;
  if (ProcessId process = desktop.window_thread_process(window); process != 0) {
    std::string path = desktop.process_image_path(process);
    if (!path.empty()) identity.process = to_lower_unicode(base_name(path));
  }
  identity.window_class = to_lower_unicode(desktop.class_name(window));
  identity.title = desktop.window_text(window);
  return identity;
}

TerminalKind classify_window(const WindowIdentity& identity) {
  for (const SubstringRule& rule : kSubstringRules) {
    const std::string& tested =
        rule.tested == Tested::Process ? identity.process : identity.window_class;
    if (tested.find(rule.contains) != std::string::npos) return rule.kind;
  }
  if (names_one_of(identity, kModernTerminalNames)) return TerminalKind::ModernTerminal;
  if (names_one_of(identity, kClassicConsoleNames)) return TerminalKind::ClassicConsole;
  return TerminalKind::OrdinaryApplication;
}

bool runs_pseudo_terminal(Desktop& desktop, WindowHandle window) {
  if (window == 0) return false;
  ProcessId process = desktop.window_thread_process(window);
  return process != 0 && process != desktop.current_process_id() &&
         desktop.process_holds_pseudo_terminal(process);
}

TerminalKind window_kind(Desktop& desktop, WindowHandle window, const WindowIdentity& identity) {
  TerminalKind kind = classify_window(identity);
  if (kind == TerminalKind::OrdinaryApplication && runs_pseudo_terminal(desktop, window)) {
    return TerminalKind::ClassicConsole;
  }
  return kind;
}

TerminalTarget detect_terminal(Desktop& desktop, WindowHandle window) {
  WindowIdentity identity = read_window_identity(desktop, window);
  log_line("Terminal Detect", "Window " + std::to_string(window) + ": process='" + identity.process +
                                  "', class='" + identity.window_class + "', title='" +
                                  identity.title + "'");
  TerminalKind kind = window_kind(desktop, window, identity);
  if (kind != classify_window(identity)) {
    log_line("Terminal Detect", "Window " + std::to_string(window) + ": process '" +
                                    identity.process +
                                    "' holds a pseudo-terminal: treated as a console");
  }
  return TerminalTarget{paste_combo_of(kind), kind, std::move(identity.process)};
}

std::string detect_terminal_target(Desktop& desktop, WindowHandle window) {
  TerminalTarget target = detect_terminal(desktop, window);
  return std::string(target.combo) + ":" + target.process;
}

}  // namespace kestro
