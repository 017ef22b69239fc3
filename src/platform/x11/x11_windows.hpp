#pragma once
// Facts about the windows of other programs and the focus, read on one connection. Every call
// runs under an error trap, since a foreign window may be gone at any moment. The caller holds
// the lock of the connection.

#include <X11/Xlib.h>

#include <optional>
#include <string>

#include "platform/desktop.hpp"

namespace kestro::x11 {

class Windows {
 public:
  explicit Windows(Display* display);

  // The window manager's active window, else the client window that holds the input focus.
  Window active_window();
  bool exists(Window window);
  bool iconic(Window window);
  // The process that owns a top-level window: _NET_WM_PID, else the X client's process.
  ProcessId process(Window window);
  // The process of the X client that made any window (a selection owner, say); when the server
  // cannot tell, the _NET_WM_PID of the top-level window it belongs to.
  ProcessId client_process(Window window);
  // WM_CLASS's class part (else its instance part) and the title (_NET_WM_NAME, else WM_NAME).
  std::string class_name(Window window);
  std::string title(Window window);
  // The input focus walked up to the client window that carries WM_STATE; 0 when none does.
  Window focused_client();
  // Whether the input focus is None: keystrokes then reach no window at all.
  bool focus_is_none();
  bool keyboard_grabbed_by_another_client();
  // The client window under the pointer, found the same way; 0 over a window frame, a panel or
  // the desktop.
  Window client_under_pointer();

  void map(Window window);
  void raise(Window window);
  // Asks the window manager to activate the window and waits briefly until it has; where no
  // window manager does, raises it and gives it the input focus directly, unless the window
  // manager put a dialog of the window in front instead.
  bool activate(Window window);

 private:
  std::optional<unsigned long> read_cardinal(Window window, Atom property, Atom type);
  bool has_property(Window window, Atom property);
  Window client_of(Window window);
  bool manager_supports(Atom hint);
  bool is_modal_dialog_of(Window dialog, Window owner);

  Display* display_;
  Window root_;
  Atom net_active_window_;
  Atom net_wm_pid_;
  Atom net_wm_name_;
  Atom net_wm_state_;
  Atom net_wm_state_hidden_;
  Atom net_wm_state_modal_;
  Atom net_supported_;
  Atom wm_state_;
  Atom utf8_string_;
};

}  // namespace kestro::x11
