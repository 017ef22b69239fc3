#pragma once
// Which kind of window a text is written into: terminals get other paste keystrokes, are erased
// into rather than pasted over, and are never sent Ctrl+C (it interrupts the running program).

#include <cstdint>
#include <string>
#include <string_view>

#include "commands/page_command.hpp"
#include "core/result.hpp"
#include "platform/accessibility.hpp"
#include "platform/desktop.hpp"

namespace kestro {

enum class TerminalKind { ModernTerminal = 0, ClassicConsole = 1, OrdinaryApplication = 2 };

inline constexpr std::string_view kComboCtrlV = "ctrl_v";
inline constexpr std::string_view kComboCtrlShiftV = "ctrl_shift_v";
inline constexpr std::string_view kComboShiftInsert = "shift_insert";

std::string_view paste_combo_of(TerminalKind kind);
bool is_paste_combo(std::string_view text);

// What a window is, read afresh: lower-cased process image name, lower-cased class, title.
struct WindowIdentity {
  std::string process;
  std::string window_class;
  std::string title;
};
WindowIdentity read_window_identity(Desktop& desktop, WindowHandle window);
// By the names alone: the rules, then the X11 terminals.
TerminalKind classify_window(const WindowIdentity& identity);
// Whether the window's process holds a pseudo-terminal master, as every terminal does for the
// shell it runs; so does an editor with a terminal panel, or one whose jobs run in one. Kestro's
// own windows are never asked about.
bool runs_pseudo_terminal(Desktop& desktop, WindowHandle window);

// What has the keyboard focus inside a window: a terminal, an editor (any window that is no
// terminal), or what cannot be told.
enum class FocusedKind { Terminal, Editor, Unknown };

// How a window is written into and read from, and why.
struct WindowVerdict {
  TerminalKind kind = TerminalKind::OrdinaryApplication;
  FocusedKind focus = FocusedKind::Editor;
  // Why a window holding a pseudo-terminal got its verdict; empty where the names decided or
  // no pseudo-terminal is held.
  std::string reason;
};

// The names first (the fast path, no process is looked at). A window on no list is an editor
// unless its process holds a pseudo-terminal; then the accessibility bus is asked what has the
// focus in it: a terminal widget gets the console's path, a text widget the editor's. Where
// that cannot be told the window gets the console's reading, which sends no key (read from the
// primary selection: no Ctrl+C, no select-all), and its focus is Unknown: nothing is erased in
// it and no selection is pasted over.
WindowVerdict judge_window(Desktop& desktop, WindowHandle window, const WindowIdentity& identity);
TerminalKind window_kind(Desktop& desktop, WindowHandle window, const WindowIdentity& identity);
FocusedKind focused_kind(Desktop& desktop, WindowHandle window);

// The widget that has the focus in the window, as the accessibility bus tells it. A window that
// is not active has no focused widget there: the answer then is the one given for this window
// when it was last asked (within minutes), as the focus comes back to that widget when the window
// is activated again. Answers given within the last second are not asked again.
Result<FocusedWidget> focused_widget_in(Desktop& desktop, WindowHandle window);
// Forgets the answer kept above (tests start from none).
void forget_remembered_focus();

struct TerminalTarget {
  std::string_view combo;
  TerminalKind kind;
  std::string process;
  FocusedKind focus = FocusedKind::Editor;
};

// Reads the window, logs what it read and classifies it. Never fails.
TerminalTarget detect_terminal(Desktop& desktop, WindowHandle window);
// The same for a window whose identity the caller has read.
TerminalTarget detect_terminal(Desktop& desktop, WindowHandle window, WindowIdentity identity);

// "shift_insert:xterm": the combination, a colon and the process name.
std::string detect_terminal_target(Desktop& desktop, WindowHandle window);

// "detect_terminal_target" {targetHwnd}.
struct DetectTerminalTargetArgs {
  std::int64_t target_hwnd;
};
extern const PageCommand kDetectTerminalTargetCommand;

}  // namespace kestro
