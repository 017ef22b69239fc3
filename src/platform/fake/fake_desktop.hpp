#pragma once
// A recording Desktop for tests: windows and their owners are set up by the test, every call is
// recorded, and time is a virtual clock that sleeps advance without waiting. Each window holds a
// small text field that reacts to the keys sent while it is in front (selection by Shift+Left,
// select-all, copy, paste, erase), so that capture, paste and undo can be followed end to end.
// It is its own accessibility service too: a process set up to publish its widgets answers with
// the role given, and with its field's text before the caret.

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core/screen_geometry.hpp"
#include "platform/accessibility.hpp"
#include "platform/desktop.hpp"

namespace kestro {

class FakeDesktop : public Desktop, public Accessibility {
 public:
  struct FakeWindow {
    ProcessId pid = 0;
    ThreadId thread = 0;
    std::string class_name;
    std::string title;
    bool iconic = false;
    // What the focus query answers while this window is in front; 0: no focused control.
    WindowHandle focused_control = 0;
    // How the window treats keys: a terminal interrupts on Ctrl+C and copies on Ctrl+Shift+C;
    // a smart-copy terminal passes Ctrl+Shift+C on as an interrupt when nothing is selected.
    bool terminal = false;
    bool smart_copy = false;
    // Drops its selection when its process loses the primary selection, as a GTK text view does.
    bool drops_selection_with_primary = false;
    // The arrows move by the field's direction, as Chromium's do in a right-to-left field: Left
    // walks toward the end of the text, Right toward its start.
    bool right_to_left = false;
    // A copy reaches the clipboard this long after the copy keystroke.
    std::uint32_t copy_delay_ms = 0;
    // Says when it has handled the keys sent to it (it answers the question sent after them),
    // after this long.
    bool answers_pings = true;
    std::uint32_t ping_answer_ms = 0;
    // Editors whose keys differ: Ctrl+C as a prefix key that waits for the next key (Emacs);
    // Ctrl+C ending the selection and taking the primary selection anew (gvim); Ctrl+C copying
    // the line at the caret with its line break when nothing is selected (KDE's editor); Ctrl+V
    // doing something else than pasting (gvim, Emacs).
    bool ctrl_c_is_prefix = false;
    bool copy_key_ends_selection = false;
    bool copies_line_without_selection = false;
    bool ctrl_v_pastes = true;
    // Ctrl+V inserts at the caret and the selected text stays beside it (Tk on X11).
    bool pastes_beside_selection = false;
    int pending_prefixes = 0;  // Ctrl+C received as a prefix key
    // The text field: code points, the caret and the other end of the selection.
    std::u32string text;
    std::size_t caret = 0;
    std::optional<std::size_t> anchor;
    int interrupts = 0;  // Ctrl+C received by a terminal
  };

  // --- set-up --------------------------------------------------------------------------------
  FakeWindow& add_window(WindowHandle window, ProcessId pid);
  FakeWindow& window(WindowHandle window) { return windows_.at(window); }
  void destroy_window(WindowHandle window) { windows_.erase(window); }
  void set_foreground(WindowHandle window) { foreground_ = window; }
  // The window manager will not bring this window to the front (it is on another desktop).
  void refuse_foreground(WindowHandle window) { refused_foreground_.insert(window); }
  // The keyboard focus is on no window (a Wayland window in front of an X11 program).
  void set_keyboard_nowhere(bool nowhere) { keyboard_nowhere_ = nowhere; }
  // Another program holds the keyboard (an open menu): the keys sent meanwhile reach no field.
  void set_keyboard_held_elsewhere(bool held) { keyboard_held_elsewhere_ = held; }
  void set_own_pid(ProcessId pid) { own_pid_ = pid; }
  void set_process_image(ProcessId pid, std::string path) { images_[pid] = std::move(path); }
  // The process holds the master side of a pseudo-terminal.
  void set_pseudo_terminal_holder(ProcessId pid) { pseudo_terminal_holders_.insert(pid); }
  // The process publishes its widgets on the accessibility bus: while one of its windows is in
  // front, the focused widget there has this role and, where readable, its field's text.
  void publish_focus(ProcessId pid, FocusedRole role, std::string role_name,
                     bool text_readable = true) {
    published_[pid] = PublishedFocus{role, std::move(role_name), text_readable};
  }
  // The accessibility bus takes every question and answers none in time.
  void silence_accessibility(bool silent) { accessibility_silent_ = silent; }
  // The next question gets no answer in time: the program goes on answering it for `ms` more
  // milliseconds of the clock, then answers every question at once.
  void answer_late(std::uint64_t ms) { late_for_ms_ = ms; }
  bool still_answering() override { return now_ms_ < late_until_ms_; }
  // The process runs parts of itself in other processes (a browser's pages).
  void set_runs_helpers(ProcessId pid) { helper_runners_.insert(pid); }
  // A text field holding text with the caret at its end and, when given, the last `selected`
  // code points selected; a selection makes the window's process the primary selection's owner.
  void set_field(WindowHandle window, const std::string& text, std::size_t selected = 0);
  std::string field_text(WindowHandle window) const;
  std::string selected_text(WindowHandle window) const;
  // Types at the caret as the user would, replacing any selection.
  void type_text(WindowHandle window, const std::string& text);
  // Pointer and monitors; none makes the query fail.
  void set_cursor(std::optional<ScreenPoint> cursor) { cursor_ = cursor; }
  void add_monitor(ScreenRect bounds, ScreenRect work, bool primary = false) {
    monitors_.push_back(MonitorArea{bounds, work, primary});
  }
  void fail_monitor_queries(bool fail) { monitor_queries_fail_ = fail; }

  // The key is held until the virtual clock reaches until_ms.
  void hold_key(VirtualKey vk, std::uint64_t until_ms) { held_until_[vk] = until_ms; }
  void advance_clock(std::uint64_t ms) { now_ms_ += ms; }
  void refuse_input(std::uint32_t error_code) { refuse_input_error_ = error_code; }
  // Each batch of keys takes this long to go out (the X11 desktop waits until the window in
  // front has handled them).
  void input_takes(std::uint64_t ms) { input_takes_ms_ = ms; }

  // Clipboard behaviour.
  void lock_clipboard_for(int tries) { clipboard_locked_tries_ = tries; }
  void fail_clipboard_text(ClipboardData how) { set_text_result_ = how; }
  void fail_clipboard_close() { close_result_ = false; }
  void fail_format_registration(const std::string& name) { unregistrable_.insert(name); }
  void fail_marker(const std::string& name, ClipboardData how) { marker_failures_[name] = how; }
  void fail_clipboard_put() { put_result_ = false; }
  void fail_clipboard_reads() { reads_fail_ = true; }
  // Another program puts text on the clipboard.
  void external_copy(const std::string& text);
  // A clipboard manager that puts its own text back delay_ms after the clipboard was emptied
  // (given the empty text), as xclipboard does.
  void keep_clipboard_filled(std::string text, std::uint32_t delay_ms) {
    filler_ = std::make_pair(delay_ms, std::move(text));
  }
  // Another program holds the primary selection.
  void set_primary_owner(ProcessId owner, std::string text);
  // The user selects text in one of this program's own windows (the review popup).
  void own_window_takes_primary(std::string text);
  // The user clicks into the window: its field's selection is cleared, and the primary
  // selection stays with whoever held it (as X11 terminals do).
  void click_in(WindowHandle window);
  void set_has_primary_selection(bool has) { has_primary_ = has; }
  // Sealing then fails with this reason, and opening fails too.
  void fail_protection(std::string reason = "the test refuses to seal") {
    protection_fails_ = true;
    protection_failure_ = std::move(reason);
  }
  // Data protected as another user cannot be opened by this one.
  void set_user(std::uint8_t user) { user_ = user; }

  // --- what happened -------------------------------------------------------------------------
  std::uint64_t now() const { return now_ms_; }
  const std::vector<std::uint32_t>& sleeps() const { return sleeps_; }
  const std::vector<std::vector<KeyEvent>>& batches() const { return batches_; }
  // Every call in order, as short texts ("foreground_window", "sleep 30", "input ctrl↓ c↓ c↑
  // ctrl↑", "message 7 copy", "clipboard put ''").
  const std::vector<std::string>& calls() const { return calls_; }
  // The calls whose text starts with one of the prefixes.
  std::vector<std::string> calls_starting(std::initializer_list<std::string_view> prefixes) const;
  std::optional<std::string> clipboard_text() const { return clipboard_; }
  const std::set<std::string>& clipboard_markers() const { return markers_; }
  std::optional<std::string> primary_text() const { return primary_text_; }
  WindowHandle clipboard_owner() const { return clipboard_owner_; }
  // Forgets what was recorded (the fuzzer runs millions of calls through one fake).
  void clear_records();
  // Short names of the keys in a batch: "shift↓ left↓ left↑ shift↑".
  static std::string describe(std::span<const KeyEvent> batch);

  // --- Desktop -------------------------------------------------------------------------------
  void sleep_ms(std::uint32_t ms) override;
  std::uint64_t monotonic_now_ms() override { return now_ms_; }
  std::uint64_t monotonic_now_us() override { return now_ms_ * 1000; }
  WindowHandle foreground_window() override;
  ProcessId window_thread_process(WindowHandle window) override;
  ProcessId current_process_id() override;
  ThreadId window_thread_id(WindowHandle window) override;
  ThreadId current_thread_id() override { return kOwnThread; }
  bool attach_thread_input(ThreadId from, ThreadId to, bool attach) override;
  bool is_window(WindowHandle window) override;
  bool is_iconic(WindowHandle window) override;
  void restore_window(WindowHandle window) override;
  void bring_window_to_top(WindowHandle window) override;
  bool set_foreground_window(WindowHandle window) override;
  WindowHandle get_focus() override;
  bool keyboard_reaches_no_window() override { return keyboard_nowhere_; }
  bool keyboard_held_elsewhere() override { return keyboard_held_elsewhere_; }
  void set_focus(WindowHandle window) override;
  void send_message(WindowHandle window, WindowMessage message) override;
  std::string process_image_path(ProcessId process) override;
  bool process_holds_pseudo_terminal(ProcessId process) override;
  bool process_runs_helpers(ProcessId process) override {
    return helper_runners_.contains(process);
  }
  std::string class_name(WindowHandle window) override;
  std::string window_text(WindowHandle window) override;
  bool pastes_beside_selection(WindowHandle window) override;
  Accessibility& accessibility() override { return *this; }
  Result<FocusedWidget> focused_widget(ProcessId process) override;
  Result<std::string> text_before_caret(const AccessibleObject& object,
                                        std::uint32_t count) override;
  std::uint16_t virtual_key_scan_code(VirtualKey vk) override;
  std::uint32_t send_input(std::span<const KeyEvent> batch) override;
  std::uint32_t last_error() override { return last_error_; }
  bool async_key_down(VirtualKey vk) override;
  bool clipboard_open(WindowHandle owner) override;
  void clipboard_empty() override;
  ClipboardData clipboard_set_text(std::string_view utf8) override;
  std::uint32_t clipboard_register_format(std::string_view name) override;
  ClipboardData clipboard_set_marker(std::uint32_t format) override;
  bool clipboard_close() override;
  bool clipboard_put_text(std::string_view utf8) override;
  Result<std::string> clipboard_get_text() override;
  std::uint64_t clipboard_sequence_number() override;
  ProcessId clipboard_owner_process() override;
  bool keys_handled(WindowHandle window) override;
  bool has_primary_selection() override { return has_primary_; }
  bool clicked_since_primary_taken(WindowHandle window) override;
  bool set_primary_selection_text(std::string_view utf8) override;
  ProcessId primary_selection_owner() override;
  std::uint64_t primary_selection_sequence_number() override { return primary_sequence_; }
  bool primary_selection_held_by_own_window() override;
  Result<std::string> primary_selection_text() override;
  Result<Bytes> protect_data(std::span<const std::uint8_t> data,
                             std::string_view associated) override;
  std::optional<Bytes> unprotect_data(std::span<const std::uint8_t> blob,
                                      std::string_view associated) override;

  static constexpr ThreadId kOwnThread = 1;
  // The processes behind a copy made by a test (external_copy) and behind a clipboard manager.
  static constexpr ProcessId kOtherProgram = 2;
  static constexpr ProcessId kClipboardManager = 3;
  std::optional<ScreenPoint> cursor_pos() override;
  std::optional<ScreenRect> monitor_work_area(ScreenPoint point, MonitorFallback fallback) override;

 private:
  struct Modifiers {
    bool ctrl = false;
    bool shift = false;
    bool alt = false;
  };
  static std::string selected_text_of(const FakeWindow& field);
  void press(FakeWindow& field, VirtualKey key, const Modifiers& held);
  void copy_selection(FakeWindow& field);
  void copy_key(FakeWindow& field);
  void paste_into(FakeWindow& field, const std::string& text);
  void apply_pending_copy();
  void set_clipboard(std::optional<std::string> text);

  std::map<WindowHandle, FakeWindow> windows_;
  std::map<ProcessId, std::string> images_;
  WindowHandle foreground_ = 0;
  std::set<WindowHandle> refused_foreground_;
  bool keyboard_nowhere_ = false;
  bool keyboard_held_elsewhere_ = false;
  ProcessId own_pid_ = 1000;
  std::optional<ScreenPoint> cursor_;
  std::vector<MonitorArea> monitors_;
  bool monitor_queries_fail_ = false;
  std::uint64_t now_ms_ = 0;
  std::vector<std::uint32_t> sleeps_;
  std::uint64_t input_takes_ms_ = 0;
  std::vector<std::vector<KeyEvent>> batches_;
  std::vector<std::string> calls_;
  std::map<VirtualKey, std::uint64_t> held_until_;
  std::optional<std::uint32_t> refuse_input_error_;
  std::uint32_t last_error_ = 0;

  std::optional<std::string> clipboard_;
  std::set<std::string> markers_;
  std::uint64_t sequence_ = 1;
  WindowHandle clipboard_owner_ = 0;
  bool clipboard_is_open_ = false;
  int clipboard_locked_tries_ = 0;
  ClipboardData set_text_result_ = ClipboardData::Stored;
  bool close_result_ = true;
  bool put_result_ = true;
  bool reads_fail_ = false;
  std::set<std::string> unregistrable_;
  std::map<std::string, ClipboardData> marker_failures_;
  std::vector<std::string> formats_;
  ProcessId clipboard_owner_pid_ = 0;
  struct PendingCopy {
    std::uint64_t visible_at = 0;
    std::string text;
    ProcessId by = 0;
  };
  std::optional<PendingCopy> pending_copy_;
  std::optional<std::pair<std::uint32_t, std::string>> filler_;        // delay, text
  std::optional<std::pair<std::uint64_t, std::string>> pending_fill_;  // visible at, text
  ProcessId primary_owner_ = 0;
  std::uint64_t primary_sequence_ = 1;
  std::optional<std::string> primary_text_;
  bool has_primary_ = true;
  bool primary_by_own_window_ = false;
  // Clicks and changes of the primary selection's owner in the order they happened.
  std::uint64_t desktop_events_ = 0;
  std::uint64_t primary_taken_at_ = 0;
  std::map<WindowHandle, std::uint64_t> clicked_at_;
  std::set<ProcessId> pseudo_terminal_holders_;
  struct PublishedFocus {
    FocusedRole role = FocusedRole::Other;
    std::string role_name;
    bool text_readable = true;
  };
  std::map<ProcessId, PublishedFocus> published_;
  bool accessibility_silent_ = false;
  std::uint64_t late_for_ms_ = 0;
  std::uint64_t late_until_ms_ = 0;
  std::set<ProcessId> helper_runners_;
  bool protection_fails_ = false;
  std::string protection_failure_;
  std::uint8_t user_ = 1;
};

}  // namespace kestro
