#include "platform/x11/x11_desktop.hpp"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <map>
#include <mutex>
#include <thread>

#include "core/log_line.hpp"
#include "core/text.hpp"
#include "platform/accessibility.hpp"
#include "platform/key_steps.hpp"
#include "platform/linux/atspi_accessibility.hpp"
#include "platform/linux/data_protection.hpp"
#include "platform/linux/helper_processes.hpp"
#include "platform/linux/master_key.hpp"
#include "platform/linux/process_image.hpp"
#include "platform/linux/pseudo_terminal.hpp"
#include "platform/x11/x11_catch_up.hpp"
#include "platform/x11/x11_click_watch.hpp"
#include "platform/x11/x11_clipboard_stage.hpp"
#include "platform/x11/x11_keyboard.hpp"
#include "platform/x11/x11_monitors.hpp"
#include "platform/x11/x11_selections.hpp"
#include "platform/x11/x11_tk_registry.hpp"
#include "platform/x11/x11_windows.hpp"
#include "platform/x11/x_error_trap.hpp"

namespace kestro {
namespace {

constexpr auto kSecretServiceLimit = std::chrono::seconds(5);
constexpr std::uint32_t kNoXTest = 1;  // the error code of a refused batch: XTest is missing
// The error of the last refused call is the calling thread's own, as the port says: the undo
// task's refused batch must not be read as the paste's on the UI thread, nor the other way round.
thread_local std::uint32_t last_error_here = 0;
// Runs of keys (Shift+Left, Backspace) and Ctrl chords (copy, select all, paste) wait, within
// this limit, until the window in front has handled them: the waits that follow were set for
// programs that keep up with the keys, and a starved program handles its copy key only after
// the capture's fixed polling has ended. Releases and single taps do not wait.
constexpr std::size_t kCatchUpAfterEvents = 8;
constexpr VirtualKey kControlKey = 0x11;
constexpr auto kCatchUpLimit = std::chrono::seconds(3);
// How long a paste waits at most for the window in front to take the text.
constexpr auto kPasteLimit = std::chrono::seconds(3);

class X11Desktop : public Desktop {
 public:
  X11Desktop(Display* display, std::unique_ptr<x11::SelectionThread> selections,
             std::unique_ptr<x11::CatchUp> catch_up, std::unique_ptr<x11::ClickWatch> clicks)
      : display_(display),
        keyboard_(display),
        windows_(display),
        monitors_(display),
        selections_(std::move(selections)),
        catch_up_(std::move(catch_up)),
        clicks_(std::move(clicks)),
        master_keys_(make_secret_service_key_store(kSecretServiceLimit),
                     make_file_key_store(default_master_key_path())),
        protection_(master_keys_),
        accessibility_(make_atspi_accessibility()) {
    primary_atom_ = XA_PRIMARY;
    clipboard_atom_ = XInternAtom(display_, "CLIPBOARD", False);
    tk_registry_atom_ = XInternAtom(display_, "InterpRegistry", False);
  }
  ~X11Desktop() override {
    selections_.reset();
    catch_up_.reset();
    clicks_.reset();
    XCloseDisplay(display_);
  }

  // --- time ----------------------------------------------------------------------------------
  void sleep_ms(std::uint32_t ms) override {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
  }
  std::uint64_t monotonic_now_us() override {
    return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::microseconds>(
                                          std::chrono::steady_clock::now().time_since_epoch())
                                          .count());
  }
  // The boot clock: monotonic like the steady clock, but it keeps counting while the computer
  // sleeps, so a replacement's age is the time the user lived through, also across a suspend.
  std::uint64_t monotonic_now_ms() override {
    timespec now{};
    if (clock_gettime(CLOCK_BOOTTIME, &now) != 0) {
      return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                            std::chrono::steady_clock::now().time_since_epoch())
                                            .count());
    }
    return static_cast<std::uint64_t>(now.tv_sec) * 1000U +
           static_cast<std::uint64_t>(now.tv_nsec) / 1000000U;
  }

  // --- windows -------------------------------------------------------------------------------
  WindowHandle foreground_window() override {
    std::lock_guard guard(lock_);
    return static_cast<WindowHandle>(windows_.active_window());
  }

  ProcessId window_thread_process(WindowHandle window) override {
    if (window <= 0) return 0;
    std::lock_guard guard(lock_);
    return windows_.process(static_cast<Window>(window));
  }

  ProcessId current_process_id() override { return static_cast<ProcessId>(getpid()); }

  // X11 has no per-thread input state: nothing is ever attached.
  ThreadId window_thread_id(WindowHandle /*window*/) override { return 0; }
  ThreadId current_thread_id() override { return 0; }
  bool attach_thread_input(ThreadId /*from*/, ThreadId /*to*/, bool /*attach*/) override {
    return false;
  }

  bool is_window(WindowHandle window) override {
    if (window <= 0) return false;
    std::lock_guard guard(lock_);
    return windows_.exists(static_cast<Window>(window));
  }

  bool is_iconic(WindowHandle window) override {
    if (window <= 0) return false;
    std::lock_guard guard(lock_);
    return windows_.iconic(static_cast<Window>(window));
  }

  void restore_window(WindowHandle window) override {
    if (window <= 0) return;
    std::lock_guard guard(lock_);
    windows_.map(static_cast<Window>(window));
  }

  void bring_window_to_top(WindowHandle window) override {
    if (window <= 0) return;
    std::lock_guard guard(lock_);
    windows_.raise(static_cast<Window>(window));
  }

  bool set_foreground_window(WindowHandle window) override {
    if (window <= 0) return false;
    std::lock_guard guard(lock_);
    return windows_.activate(static_cast<Window>(window));
  }

  WindowHandle get_focus() override {
    std::lock_guard guard(lock_);
    return static_cast<WindowHandle>(windows_.focused_client());
  }

  bool keyboard_reaches_no_window() override {
    std::lock_guard guard(lock_);
    return windows_.focus_is_none();
  }

  bool keyboard_held_elsewhere() override {
    std::lock_guard guard(lock_);
    return windows_.keyboard_grabbed_by_another_client();
  }

  // An X client keeps the focus among its own widgets; re-asserting it from outside could only
  // take it back to a window the window manager has just left.
  void set_focus(WindowHandle /*window*/) override {}

  // X11 has no copy or paste message: the keystrokes do that work. A window pastes when it
  // handles the paste keys, in its own time, by asking the clipboard's owner for the text; on a
  // starved machine that can be long after the paste's fixed wait, when the clipboard already
  // holds what came next (the next run's copy, an undo's restore). So, as a paste message
  // returns once the window has pasted, the paste message here returns once the window's
  // program has taken the text held now, or after a bounded wait.
  void send_message(WindowHandle window, WindowMessage message) override {
    if (message == WindowMessage::Paste && window > 0 && selections_) {
      await_paste(static_cast<Window>(window));
    }
  }

  std::string process_image_path(ProcessId process) override {
    return linux_process_image_path(process);
  }

  bool process_holds_pseudo_terminal(ProcessId process) override {
    return linux_process_holds_pseudo_terminal(process);
  }

  bool process_runs_helpers(ProcessId process) override {
    return linux_process_runs_helpers(process);
  }

  Accessibility& accessibility() override { return *accessibility_; }

  std::string class_name(WindowHandle window) override {
    if (window <= 0) return "";
    std::lock_guard guard(lock_);
    return windows_.class_name(static_cast<Window>(window));
  }

  bool pastes_beside_selection(WindowHandle window) override {
    if (window <= 0) return false;
    std::lock_guard guard(lock_);
    return x11::made_by_tk_application(display_, tk_registry_atom_, static_cast<Window>(window));
  }

  std::string window_text(WindowHandle window) override {
    if (window <= 0) return "";
    std::lock_guard guard(lock_);
    return windows_.title(static_cast<Window>(window));
  }

  // --- pointer and monitors ------------------------------------------------------------------
  std::optional<ScreenPoint> cursor_pos() override {
    std::lock_guard guard(lock_);
    return monitors_.cursor();
  }

  std::optional<ScreenRect> monitor_work_area(ScreenPoint point,
                                              MonitorFallback fallback) override {
    std::lock_guard guard(lock_);
    return monitors_.work_area(point, fallback);
  }

  // --- keyboard ------------------------------------------------------------------------------
  std::uint16_t virtual_key_scan_code(VirtualKey vk) override {
    std::lock_guard guard(lock_);
    return keyboard_.keycode(vk);
  }

  std::uint32_t send_input(std::span<const KeyEvent> batch) override {
    std::uint32_t sent = 0;
    Window receiver = None;
    bool key_by_key = false;
    {
      std::lock_guard guard(lock_);
      if (!keyboard_.has_xtest()) {
        last_error_here = kNoXTest;
        return 0;
      }
      if (waits_until_handled(batch)) receiver = windows_.active_window();
      // Our own windows answer from the UI thread, which may be the one sending these keys.
      if (receiver != None && windows_.process(receiver) == current_process_id()) receiver = None;
      // A chord goes at once: only runs of one key lose presses.
      key_by_key = receiver != None && catch_up_ && batch.size() >= kCatchUpAfterEvents &&
                   drops_queued_repeats(receiver);
      if (!key_by_key) sent = keyboard_.send(batch);
    }
    if (key_by_key) return send_key_by_key(batch, receiver);
    if (sent > 0 && receiver != None && catch_up_ &&
        catch_up_->wait(receiver, kCatchUpLimit) == x11::CatchUp::Outcome::RanOut) {
      log_unconfirmed(receiver, batch.size());
    }
    return sent;
  }

  std::uint32_t last_error() override { return last_error_here; }

  bool async_key_down(VirtualKey vk) override {
    std::lock_guard guard(lock_);
    return keyboard_.is_down(vk);
  }

  bool any_key_down(std::span<const VirtualKey> keys) override {
    std::lock_guard guard(lock_);
    return keyboard_.any_down(keys);
  }

  // The ping that a run of keys waits for is answered only once the program has read every
  // event before it. By then the program has asked for whatever selection the keys made it
  // take, so the selection thread, settled, has counted it.
  bool keys_handled(WindowHandle window) override {
    if (window <= 0 || !catch_up_ || !selections_) return false;
    {
      std::lock_guard guard(lock_);
      ProcessId named = windows_.process(static_cast<Window>(window));
      // Our own windows answer from the UI thread, which may be the one asking.
      if (named == current_process_id()) return false;
      // The selections' owners are the X server's clients: a window that names another process
      // than its client's (a sandbox numbers its processes its own way) cannot be matched to them.
      if (named != windows_.client_process(static_cast<Window>(window))) return false;
    }
    if (catch_up_->wait(static_cast<Window>(window), kCatchUpLimit) !=
        x11::CatchUp::Outcome::Answered) {
      return false;
    }
    selections_->settle();
    return true;
  }

  // --- clipboard -----------------------------------------------------------------------------
  // X has no clipboard lock: opening takes the stage on which the content is collected, and
  // closing hands text and marker over together, so that no clipboard manager sees the text
  // without its marker. The stage is one writer's from open to close.
  bool clipboard_open(WindowHandle owner) override { return owner != 0 && stage_.open(); }

  void clipboard_empty() override { stage_.empty(); }

  ClipboardData clipboard_set_text(std::string_view utf8) override {
    if (!selections_ || !stage_.set_text(utf8)) return ClipboardData::SetFailed;
    return ClipboardData::Stored;
  }

  // Every privacy marker comes out as the one hint X11 clipboard managers honour.
  std::uint32_t clipboard_register_format(std::string_view /*name*/) override { return 1; }

  ClipboardData clipboard_set_marker(std::uint32_t /*format*/) override {
    return stage_.set_password_hint() ? ClipboardData::Stored : ClipboardData::SetFailed;
  }

  bool clipboard_close() override {
    return stage_.close([this](x11::SelectionContent content) {
      return selections_ && selections_->own(x11::Selection::Clipboard, std::move(content));
    });
  }

  bool clipboard_put_text(std::string_view utf8) override {
    return selections_ && selections_->own(x11::Selection::Clipboard,
                                           x11::SelectionContent{std::string(utf8), false});
  }

  Result<std::string> clipboard_get_text() override {
    if (!selections_) return make_error("no clipboard connection");
    return selections_->read(x11::Selection::Clipboard);
  }

  std::uint64_t clipboard_sequence_number() override {
    return selections_ ? selections_->clipboard_changes() : 0;
  }

  ProcessId clipboard_owner_process() override { return selection_owner_process(clipboard_atom_); }

  bool has_primary_selection() override { return true; }

  // Without the watch (a server lacking XInput 2 or XFixes) every selection counts as live.
  bool clicked_since_primary_taken(WindowHandle window) override {
    return window > 0 && clicks_ &&
           clicks_->clicked_since_primary_taken(static_cast<Window>(window));
  }

  bool set_primary_selection_text(std::string_view utf8) override {
    return selections_ && selections_->own(x11::Selection::Primary,
                                           x11::SelectionContent{std::string(utf8), true});
  }

  ProcessId primary_selection_owner() override { return selection_owner_process(primary_atom_); }

  std::uint64_t primary_selection_sequence_number() override {
    return selections_ ? selections_->primary_changes() : 0;
  }

  bool primary_selection_held_by_own_window() override {
    std::lock_guard guard(lock_);
    Window owner = XGetSelectionOwner(display_, primary_atom_);
    if (owner == None || (selections_ && owner == selections_->window())) return false;
    return windows_.client_process(owner) == current_process_id();
  }

  Result<std::string> primary_selection_text() override {
    if (!selections_) return make_error("no clipboard connection");
    return selections_->read(x11::Selection::Primary);
  }

  // --- data protection -----------------------------------------------------------------------
  Result<Bytes> protect_data(std::span<const std::uint8_t> data,
                             std::string_view associated) override {
    return protection_.protect(data, associated);
  }
  std::optional<Bytes> unprotect_data(std::span<const std::uint8_t> blob,
                                      std::string_view associated) override {
    return protection_.unprotect(blob, associated);
  }

 private:
  ProcessId selection_owner_process(Atom selection) {
    std::lock_guard guard(lock_);
    Window owner = XGetSelectionOwner(display_, selection);
    if (owner == None) return 0;
    if (selections_ && owner == selections_->window()) return current_process_id();
    return windows_.client_process(owner);
  }

  static bool waits_until_handled(std::span<const KeyEvent> batch) {
    return batch.size() >= kCatchUpAfterEvents ||
           std::ranges::any_of(batch, [](const KeyEvent& key) {
             return key.vk == kControlKey && (key.flags & kKeyUp) == 0;
           });
  }

  // LibreOffice drops a key press while a press of the same key already waits behind it in its
  // queue, as it does with a held key's repeats: a burst of 24 Shift+Left selects one or two
  // characters. Its runs go key by key. Other programs take the whole run at once, which lets
  // them draw once for many keys (key by key costs a Qt editor about 2 ms a key).
  bool drops_queued_repeats(Window window) {
    std::string window_class = to_lower_unicode(windows_.class_name(window));
    if (window_class.rfind("libreoffice", 0) == 0) return true;
    std::string image = linux_process_image_path(windows_.process(window));
    return image.substr(image.find_last_of('/') + 1) == "soffice.bin";
  }

  // Each key once the window has confirmed the one before; a window that lets a confirmation
  // run out gets the rest of the run at once.
  std::uint32_t send_key_by_key(std::span<const KeyEvent> batch, Window receiver) {
    std::uint32_t sent = 0;
    bool confirmed = true;
    for (std::span<const KeyEvent> step : key_steps(batch)) {
      std::uint32_t step_sent = 0;
      {
        std::lock_guard guard(lock_);
        step_sent = keyboard_.send(step);
      }
      sent += step_sent;
      if (!confirmed || step_sent == 0) continue;
      if (catch_up_->wait(receiver, kCatchUpLimit) == x11::CatchUp::Outcome::RanOut) {
        confirmed = false;
        log_unconfirmed(receiver, batch.size());
      }
    }
    return sent;
  }

  void await_paste(Window window) {
    auto deadline = std::chrono::steady_clock::now() + kPasteLimit;
    ProcessId program = 0;
    {
      std::lock_guard guard(lock_);
      program = windows_.process(window);
    }
    // Our own windows answer from the UI thread, which may be the one waiting here.
    if (program == 0 || program == current_process_id()) return;
    std::map<Window, ProcessId> programs;
    auto of_program = [&](Window requestor) {
      auto [it, fresh] = programs.try_emplace(requestor, 0);
      if (fresh) {
        std::lock_guard guard(lock_);
        it->second = windows_.client_process(requestor);
      }
      return it->second == program;
    };
    auto now = [] { return std::chrono::steady_clock::now(); };
    if (selections_->wait_clipboard_taken(of_program, now())) return;

    // A window that has handled the keys (it answered a ping sent after them) without asking
    // for the clipboard is not pasting: it is not waited for. One that asked, or that cannot
    // be pinged and asked, is pasting.
    auto caught_up =
        catch_up_ ? catch_up_->wait(window, kPasteLimit) : x11::CatchUp::Outcome::NotAsked;
    if (caught_up == x11::CatchUp::Outcome::Answered) selections_->settle();
    auto asked = selections_->clipboard_requests().asked;
    if (!std::ranges::any_of(asked, of_program)) return;
    if (!selections_->wait_clipboard_taken(of_program, deadline)) {
      log_line("Clipboard", "Window " + std::to_string(window) +
                                " did not take the pasted text within " +
                                std::to_string(kPasteLimit.count()) + " s");
    }
  }

  static void log_unconfirmed(Window receiver, std::size_t events) {
    log_line("Keys", "Window " + std::to_string(receiver) + " did not confirm " +
                         std::to_string(events) + " key events within " +
                         std::to_string(kCatchUpLimit.count()) + " s");
  }

  std::mutex lock_;  // one request sequence at a time on the query connection
  Display* display_;
  x11::Keyboard keyboard_;
  x11::Windows windows_;
  x11::Monitors monitors_;
  std::unique_ptr<x11::SelectionThread> selections_;
  std::unique_ptr<x11::CatchUp> catch_up_;
  std::unique_ptr<x11::ClickWatch> clicks_;
  x11::ClipboardStage stage_;
  Atom primary_atom_ = None;
  Atom clipboard_atom_ = None;
  Atom tk_registry_atom_ = None;  // where Tk programs list their interpreters
  MasterKeys master_keys_;
  DataProtection protection_;
  std::unique_ptr<Accessibility> accessibility_;
};

}  // namespace

void prepare_x11_threads() {
  XInitThreads();
}

Result<std::unique_ptr<Desktop>> make_x11_desktop() {
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) return make_error("cannot open the X display");
  x11::install_error_handler();
  auto selections = x11::SelectionThread::start();
  if (!selections) {
    XCloseDisplay(display);
    return make_error("cannot open the X display for the clipboard");
  }
  return std::unique_ptr<Desktop>(std::make_unique<X11Desktop>(
      display, std::move(selections), x11::CatchUp::open(), x11::ClickWatch::start()));
}

}  // namespace kestro
