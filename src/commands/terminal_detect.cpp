#include "commands/terminal_detect.hpp"

#include <algorithm>
#include <array>
#include <mutex>
#include <optional>

#include "core/json_args.hpp"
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
// and st paste the primary selection with Shift+Insert and have the selection there already.
// Programs that draw their terminal with plain X (xterm, st) publish nothing on the
// accessibility bus: only their names tell them from an editor.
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
constexpr std::array<std::string_view, 9> kClassicConsoleNames = {
    "xterm", "uxterm", "rxvt", "urxvt", "urxvtd", "rxvt-unicode", "st", "stterm", "st-256color"};

// An answer of the accessibility bus about one window, kept for when the window is asked about
// again: within a second it is taken as it is (a capture asks more than once for one press), and
// within minutes it stands in for an answer the bus cannot give (the window is no longer active,
// so nothing in it has the focus, or the program is busy).
struct RememberedFocus {
  WindowHandle window = 0;
  ProcessId process = 0;
  FocusedWidget widget;
  std::uint64_t at_ms = 0;
};
constexpr std::uint64_t kFocusFreshMs = 1000;
constexpr std::uint64_t kFocusRememberedMs = 10 * 60 * 1000;

std::mutex remembered_lock;
std::optional<RememberedFocus> remembered;

std::optional<FocusedWidget> remembered_focus(WindowHandle window, ProcessId process,
                                              std::uint64_t now_ms, std::uint64_t within_ms) {
  std::lock_guard guard(remembered_lock);
  if (!remembered || remembered->window != window || remembered->process != process ||
      now_ms < remembered->at_ms || now_ms - remembered->at_ms > within_ms) {
    return std::nullopt;
  }
  return remembered->widget;
}

const char* role_kind_text(FocusedRole role) {
  switch (role) {
    case FocusedRole::Terminal:
      return "a terminal widget";
    case FocusedRole::Text:
      return "a text widget";
    case FocusedRole::Other:
      break;
  }
  return "a widget that is neither text nor a terminal";
}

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

Result<FocusedWidget> focused_widget_in(Desktop& desktop, WindowHandle window) {
  ProcessId process = window != 0 ? desktop.window_thread_process(window) : 0;
  if (process == 0) return make_error("the window has no process");
  std::uint64_t now = desktop.monotonic_now_ms();
  if (auto fresh = remembered_focus(window, process, now, kFocusFreshMs)) return *fresh;
  auto asked = desktop.accessibility().focused_widget(process);
  if (asked) {
    std::lock_guard guard(remembered_lock);
    remembered = RememberedFocus{window, process, asked.value(), now};
    return asked;
  }
  if (auto earlier = remembered_focus(window, process, now, kFocusRememberedMs)) return *earlier;
  return asked;
}

void forget_remembered_focus() {
  std::lock_guard guard(remembered_lock);
  remembered.reset();
}

WindowVerdict judge_window(Desktop& desktop, WindowHandle window, const WindowIdentity& identity) {
  TerminalKind named = classify_window(identity);
  if (named != TerminalKind::OrdinaryApplication)
    return WindowVerdict{named, FocusedKind::Terminal, ""};
  if (!runs_pseudo_terminal(desktop, window)) return WindowVerdict{};

  const std::string holds = "process '" + identity.process + "' holds a pseudo-terminal";
  auto focused = focused_widget_in(desktop, window);
  if (!focused) {
    return WindowVerdict{
        TerminalKind::ClassicConsole, FocusedKind::Unknown,
        holds + " and what has the focus in it cannot be told (" + focused.error() + ")"};
  }
  const FocusedWidget& widget = focused.value();
  std::string seen = "the focus is on " + std::string(role_kind_text(widget.role)) + " ('" +
                     widget.role_name + "')";
  switch (widget.role) {
    case FocusedRole::Terminal:
      return WindowVerdict{TerminalKind::ClassicConsole, FocusedKind::Terminal,
                           holds + " and " + seen};
    case FocusedRole::Text:
      return WindowVerdict{TerminalKind::OrdinaryApplication, FocusedKind::Editor,
                           holds + ", but " + seen};
    case FocusedRole::Other:
      break;
  }
  return WindowVerdict{TerminalKind::ClassicConsole, FocusedKind::Unknown, holds + " and " + seen};
}

TerminalKind window_kind(Desktop& desktop, WindowHandle window, const WindowIdentity& identity) {
  return judge_window(desktop, window, identity).kind;
}

FocusedKind focused_kind(Desktop& desktop, WindowHandle window) {
  if (window == 0) return FocusedKind::Editor;
  return judge_window(desktop, window, read_window_identity(desktop, window)).focus;
}

TerminalTarget detect_terminal(Desktop& desktop, WindowHandle window) {
  return detect_terminal(desktop, window, read_window_identity(desktop, window));
}

TerminalTarget detect_terminal(Desktop& desktop, WindowHandle window, WindowIdentity identity) {
  log_line("Terminal Detect", "Window " + std::to_string(window) + ": process='" +
                                  identity.process + "', class='" + identity.window_class +
                                  "', title='" + identity.title + "'");
  WindowVerdict verdict = judge_window(desktop, window, identity);
  if (!verdict.reason.empty()) {
    std::string treated;
    switch (verdict.focus) {
      case FocusedKind::Terminal:
        treated = "treated as a console";
        break;
      case FocusedKind::Editor:
        treated = "treated as an ordinary application";
        break;
      case FocusedKind::Unknown:
        treated =
            "read from the primary selection without a key; nothing is erased in it and no "
            "selection pasted over";
        break;
    }
    log_line("Terminal Detect",
             "Window " + std::to_string(window) + ": " + verdict.reason + ": " + treated);
  }
  return TerminalTarget{paste_combo_of(verdict.kind), verdict.kind, std::move(identity.process),
                        verdict.focus};
}

std::string detect_terminal_target(Desktop& desktop, WindowHandle window) {
  TerminalTarget target = detect_terminal(desktop, window);
  return std::string(target.combo) + ":" + target.process;
}

namespace {

Result<DetectTerminalTargetArgs> read_detect_terminal_target_args(const Json& args) {
  ArgReader r("detect_terminal_target", args);
  DetectTerminalTargetArgs out{};
  KESTRO_READ_ARG(out.target_hwnd, r.i64("targetHwnd"));
  return out;
}

void answer_detect_terminal_target(PageCall& call, DetectTerminalTargetArgs& args) {
  call.reply.ok(detect_terminal_target(call.app->desktop(), args.target_hwnd));
}

}  // namespace

const PageCommand kDetectTerminalTargetCommand{
    "detect_terminal_target",
    read_and_run<read_detect_terminal_target_args, answer_detect_terminal_target>};

}  // namespace kestro
