#pragma once
// The Desktop port: every operating-system call the commands make goes through here. The
// operations keep the shape of the calls the algorithms are written against, so the command code
// reads the same on every platform. Window handles are int64 everywhere (an X window id on X11).

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.hpp"
#include "core/screen_rect.hpp"

namespace kestro {

using WindowHandle = std::int64_t;  // 0 means none
using ProcessId = std::uint32_t;    // 0 means none
using ThreadId = std::uint32_t;     // 0 means none or not known
using VirtualKey = std::uint16_t;
using Bytes = std::vector<std::uint8_t>;

// Flags of one key event.
inline constexpr std::uint32_t kKeyExtended = 1;
inline constexpr std::uint32_t kKeyUp = 2;

// One synthesised key event: virtual key, its scan code and the flags above.
struct KeyEvent {
  VirtualKey vk = 0;
  std::uint16_t scan = 0;
  std::uint32_t flags = 0;
  bool operator==(const KeyEvent&) const = default;
};

// The messages that ask a window to copy its selection or paste the clipboard.
enum class WindowMessage { Copy, Paste };

// What putting one piece of data on the open clipboard came to.
enum class ClipboardData { Stored, AllocationFailed, SetFailed };

class Accessibility;  // platform/accessibility.hpp

class Desktop {
 public:
  virtual ~Desktop() = default;

  // --- time ----------------------------------------------------------------------------------
  virtual void sleep_ms(std::uint32_t ms) = 0;
  virtual std::uint64_t monotonic_now_ms() = 0;
  // A finer clock for measuring a wait already under way (a wait counts from an earlier moment).
  virtual std::uint64_t monotonic_now_us() = 0;

  // --- windows -------------------------------------------------------------------------------
  // The window that has the user's attention, or 0 when there is none.
  virtual WindowHandle foreground_window() = 0;
  // The process that owns a window; 0 when the window does not exist or names no process.
  virtual ProcessId window_thread_process(WindowHandle window) = 0;
  // This program's own process id.
  virtual ProcessId current_process_id() = 0;
  // The thread that owns a window's input, and the calling thread; 0 where the platform has no
  // such thing (then input states are never attached).
  virtual ThreadId window_thread_id(WindowHandle window) = 0;
  virtual ThreadId current_thread_id() = 0;
  // Joins (attach true) or parts the input states of two threads; false when refused.
  virtual bool attach_thread_input(ThreadId from, ThreadId to, bool attach) = 0;
  virtual bool is_window(WindowHandle window) = 0;
  virtual bool is_iconic(WindowHandle window) = 0;
  // Brings a minimised window back to its normal state.
  virtual void restore_window(WindowHandle window) = 0;
  virtual void bring_window_to_top(WindowHandle window) = 0;
  virtual bool set_foreground_window(WindowHandle window) = 0;
  // The window that holds the keyboard focus within the (attached) input state; 0 for none.
  virtual WindowHandle get_focus() = 0;
  // True when the keyboard focus is on no window at all, so that synthesised keys reach nobody.
  // An X11 program in a Wayland session sees this while a Wayland window is in front: the
  // compositor takes the X focus away, and X11 can neither see that window nor type into it.
  virtual bool keyboard_reaches_no_window() = 0;
  // True when another program holds the whole keyboard (an open menu, a screen locker): the
  // keys synthesised now would reach that program, not the window that has the focus.
  virtual bool keyboard_held_elsewhere() = 0;
  virtual void set_focus(WindowHandle window) = 0;
  // Sends a message synchronously; where the platform has no such message it does nothing, or,
  // for a paste, waits (bounded) until the window's program has taken the clipboard's text.
  virtual void send_message(WindowHandle window, WindowMessage message) = 0;
  // The full image path of a process's executable; empty when it cannot be read.
  virtual std::string process_image_path(ProcessId process) = 0;
  // Whether the process holds the master side of a pseudo-terminal, as a terminal emulator does
  // for the shell it runs; false when that cannot be read.
  virtual bool process_holds_pseudo_terminal(ProcessId process) = 0;
  // Whether the program runs parts of itself in other processes started from its executable
  // (a multi-process browser's pages): what it copies comes from another process, some time after
  // it has read the keys. False when that cannot be read.
  virtual bool process_runs_helpers(ProcessId process) = 0;
  // A window's class and title as the platform gives them; empty when they cannot be read.
  virtual std::string class_name(WindowHandle window) = 0;
  virtual std::string window_text(WindowHandle window) = 0;
  // Whether the window's program pastes at its insertion cursor and keeps the selected text
  // beside what it pasted, as Tk does on X11, where others paste over the selection.
  virtual bool pastes_beside_selection(WindowHandle window) = 0;
  // What the accessibility service tells about the widgets inside other programs' windows.
  virtual Accessibility& accessibility() = 0;

  // --- keyboard ------------------------------------------------------------------------------
  virtual std::uint16_t virtual_key_scan_code(VirtualKey vk) = 0;
  // Sends a batch of key events in one call; answers how many were sent, 0 when refused.
  virtual std::uint32_t send_input(std::span<const KeyEvent> batch) = 0;
  // The error code of the last refused call on this thread.
  virtual std::uint32_t last_error() = 0;
  // Whether the key is held down right now.
  virtual bool async_key_down(VirtualKey vk) = 0;
  // Whether any of the keys is held down right now. An adapter that reads the whole keyboard at
  // once answers from one look.
  virtual bool any_key_down(std::span<const VirtualKey> keys) {
    for (VirtualKey key : keys) {
      if (async_key_down(key)) return true;
    }
    return false;
  }
  // True once the window's program has handled every key sent to it so far (it answered a
  // question sent after them), and what it did with them to the clipboard and the primary
  // selection shows in their owners and sequence numbers; false where that cannot be told (a
  // program that answers no such question, or not in time).
  virtual bool keys_handled(WindowHandle window) = 0;

  // --- clipboard -----------------------------------------------------------------------------
  // A write transaction: open (false while another program holds the clipboard), empty, put the
  // text and markers, close. The content appears to other programs at the latest on close,
  // which answers false when it could not be handed over.
  virtual bool clipboard_open(WindowHandle owner) = 0;
  virtual void clipboard_empty() = 0;
  virtual ClipboardData clipboard_set_text(std::string_view utf8) = 0;
  // A marker format by name: 0 when it cannot be registered.
  virtual std::uint32_t clipboard_register_format(std::string_view name) = 0;
  // Puts the marker format with the 32-bit value 0 on the open clipboard.
  virtual ClipboardData clipboard_set_marker(std::uint32_t format) = 0;
  virtual bool clipboard_close() = 0;
  // A plain text write without markers, outside any transaction; false when it failed.
  virtual bool clipboard_put_text(std::string_view utf8) = 0;
  // The clipboard's text, or why it could not be read.
  virtual Result<std::string> clipboard_get_text() = 0;
  // Changes every time the clipboard's content changes, whoever changed it.
  virtual std::uint64_t clipboard_sequence_number() = 0;
  // The process that holds the clipboard; 0 when nobody does or it cannot be told.
  virtual ProcessId clipboard_owner_process() = 0;
  // The selection that X11 terminals paste with Shift+Insert and copy to on selecting. Where
  // the platform has none, setting it does nothing and it is never owned.
  virtual bool has_primary_selection() = 0;
  virtual bool set_primary_selection_text(std::string_view utf8) = 0;
  virtual ProcessId primary_selection_owner() = 0;
  // Changes every time the primary selection is taken, also when its owner takes it anew.
  virtual std::uint64_t primary_selection_sequence_number() = 0;
  // Whether a window of this program holds the primary selection: the user selected text in one
  // of its pages (the review popup), which a GTK text view answers by dropping its own selection.
  // The selection the program takes itself, to paste into a terminal, does not count.
  virtual bool primary_selection_held_by_own_window() = 0;
  virtual Result<std::string> primary_selection_text() = 0;
  // Whether the user has clicked into the window since the primary selection last changed
  // hands: X11 terminals keep serving a selection that a click has cleared.
  virtual bool clicked_since_primary_taken(WindowHandle window) = 0;

  // --- data protection for the current user ---------------------------------------------------
  // Seals data so that only this user can open it again, bound to the associated text; when it
  // cannot be done, why, in words for the user (naming the file or service that failed).
  // Opening answers nothing for data sealed by another user, under another key, with another
  // associated text, or altered.
  virtual Result<Bytes> protect_data(std::span<const std::uint8_t> data,
                                     std::string_view associated) = 0;
  virtual std::optional<Bytes> unprotect_data(std::span<const std::uint8_t> blob,
                                              std::string_view associated) = 0;

  // --- pointer and monitors ------------------------------------------------------------------
  // Where the mouse pointer is; none when it cannot be read.
  virtual std::optional<ScreenPoint> cursor_pos() = 0;
  // The work area (the monitor less the panels and docks reserved on it) of the monitor that
  // contains the point, else of the fallback monitor; none when it cannot be read.
  virtual std::optional<ScreenRect> monitor_work_area(ScreenPoint point,
                                                      MonitorFallback fallback) = 0;
};

}  // namespace kestro
