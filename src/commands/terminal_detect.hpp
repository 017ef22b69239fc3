#pragma once
// Which kind of window a text is written into: terminals get other paste keystrokes, are erased
// into rather than pasted over, and are never sent Ctrl+C (it interrupts the running program).

#include <string>
#include <string_view>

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
// Whether the window's process holds a pseudo-terminal master: what makes a program a terminal,
// whatever it is called. Kestro's own windows are never asked about.
bool runs_pseudo_terminal(Desktop& desktop, WindowHandle window);
// The names first (the fast path), then the pseudo-terminal: a terminal known only by it gets
// the console's safe path (read from the primary selection, no Ctrl+C, no select-all, pasted
// with Shift+Insert, erased with Backspace).
TerminalKind window_kind(Desktop& desktop, WindowHandle window, const WindowIdentity& identity);

struct TerminalTarget {
  std::string_view combo;
  TerminalKind kind;
  std::string process;
};

// Reads the window, logs what it read and classifies it. Never fails.
TerminalTarget detect_terminal(Desktop& desktop, WindowHandle window);

// "shift_insert:xterm": the combination, a colon and the process name.
std::string detect_terminal_target(Desktop& desktop, WindowHandle window);

}  // namespace kestro
