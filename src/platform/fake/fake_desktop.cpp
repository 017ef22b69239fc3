#include "platform/fake/fake_desktop.hpp"

#include <algorithm>

#include "core/text.hpp"

namespace kestro {
namespace {

std::string key_name(VirtualKey vk) {
  switch (vk) {
    case 0x08:
      return "backspace";
    case 0x10:
      return "shift";
    case 0x11:
      return "ctrl";
    case 0x12:
      return "alt";
    case 0x25:
      return "left";
    case 0x27:
      return "right";
    case 0x2D:
      return "insert";
    case 0x2E:
      return "delete";
    case 0x5B:
      return "lwin";
    case 0x5C:
      return "rwin";
    default:
      break;
  }
  if (vk >= 'A' && vk <= 'Z') return std::string(1, static_cast<char>(vk - 'A' + 'a'));
  return "vk" + std::to_string(vk);
}

std::string quoted(std::string_view text) {
  return "'" + std::string(text) + "'";
}

constexpr std::uint8_t kBlobMagic = 0xB7;

// Where Left puts the caret: before the previous letter and the combining accents that follow it
// (U+0300 to U+036F), which an editor treats as one character.
std::size_t previous_caret_stop(const std::u32string& text, std::size_t caret) {
  auto is_accent = [](char32_t c) { return c >= 0x300 && c <= 0x36F; };
  while (caret > 0 && is_accent(text[caret - 1])) --caret;
  return caret > 0 ? caret - 1 : 0;
}

// Where Right puts the caret: after the next letter and the accents that follow it.
std::size_t next_caret_stop(const std::u32string& text, std::size_t caret) {
  auto is_accent = [](char32_t c) { return c >= 0x300 && c <= 0x36F; };
  if (caret < text.size()) ++caret;
  while (caret < text.size() && is_accent(text[caret])) ++caret;
  return caret;
}

}  // namespace

std::string FakeDesktop::describe(std::span<const KeyEvent> batch) {
  std::string out;
  for (const KeyEvent& event : batch) {
    if (!out.empty()) out += ' ';
    out += key_name(event.vk) + ((event.flags & kKeyUp) != 0 ? "↑" : "↓");
  }
  return out;
}

FakeDesktop::FakeWindow& FakeDesktop::add_window(WindowHandle window, ProcessId pid) {
  FakeWindow& added = windows_[window] = FakeWindow{};
  added.pid = pid;
  added.thread = 100 + static_cast<ThreadId>(pid);
  return added;
}

void FakeDesktop::set_field(WindowHandle window, const std::string& text, std::size_t selected) {
  FakeWindow& field = windows_.at(window);
  field.text = decode_utf8(text);
  field.caret = field.text.size();
  field.anchor.reset();
  if (selected > 0) {
    field.anchor = field.caret - std::min(selected, field.caret);
    set_primary_owner(field.pid, selected_text(window));
  }
}

std::string FakeDesktop::field_text(WindowHandle window) const {
  return encode_utf8(windows_.at(window).text);
}

std::string FakeDesktop::selected_text(WindowHandle window) const {
  return selected_text_of(windows_.at(window));
}

std::string FakeDesktop::selected_text_of(const FakeWindow& field) {
  if (!field.anchor) return "";
  std::size_t from = std::min(*field.anchor, field.caret);
  std::size_t to = std::max(*field.anchor, field.caret);
  return encode_utf8(std::u32string_view(field.text).substr(from, to - from));
}

void FakeDesktop::type_text(WindowHandle window, const std::string& text) {
  paste_into(windows_.at(window), text);
}

void FakeDesktop::external_copy(const std::string& text) {
  set_clipboard(text);
  clipboard_owner_pid_ = kOtherProgram;
}

void FakeDesktop::set_primary_owner(ProcessId owner, std::string text) {
  if (owner != primary_owner_) {
    for (auto& entry : windows_) {
      FakeWindow& field = entry.second;
      if (field.pid == primary_owner_ && field.drops_selection_with_primary) field.anchor.reset();
    }
  }
  primary_owner_ = owner;
  primary_text_ = std::move(text);
  ++primary_sequence_;
  primary_taken_at_ = ++desktop_events_;
  primary_by_own_window_ = false;
}

void FakeDesktop::own_window_takes_primary(std::string text) {
  set_primary_owner(own_pid_, std::move(text));
  primary_by_own_window_ = true;
}

void FakeDesktop::click_in(WindowHandle window) {
  windows_.at(window).anchor.reset();
  clicked_at_[window] = ++desktop_events_;
}

bool FakeDesktop::clicked_since_primary_taken(WindowHandle window) {
  calls_.push_back("clicked since primary " + std::to_string(window));
  auto click = clicked_at_.find(window);
  return click != clicked_at_.end() && click->second > primary_taken_at_;
}

// The focused widget is the field of the window in front, as toolkits tell the focus only in
// their active window; the object names that window.
Result<FocusedWidget> FakeDesktop::focused_widget(ProcessId process) {
  calls_.push_back("accessible focus " + std::to_string(process));
  if (accessibility_silent_) return make_error("no answer on the accessibility bus within 300 ms");
  if (late_for_ms_ > 0) {
    now_ms_ += 300;
    late_until_ms_ = now_ms_ + late_for_ms_;
    late_for_ms_ = 0;
    return make_error("no answer on the accessibility bus within 300 ms");
  }
  if (still_answering())
    return make_error("the accessibility bus has not answered an earlier question yet");
  auto published = published_.find(process);
  if (published == published_.end()) {
    return make_error("process " + std::to_string(process) +
                      " has not published its widgets on the accessibility bus");
  }
  auto front = windows_.find(foreground_);
  if (front == windows_.end() || front->second.pid != process) {
    return make_error("nothing in its windows has the keyboard focus");
  }
  return FocusedWidget{published->second.role, published->second.role_name,
                       AccessibleObject{":fake." + std::to_string(process),
                                        "/window/" + std::to_string(foreground_)}};
}

Result<std::string> FakeDesktop::text_before_caret(const AccessibleObject& object,
                                                   std::uint32_t count) {
  calls_.push_back("accessible text " + object.path);
  if (accessibility_silent_) return make_error("no answer on the accessibility bus within 300 ms");
  constexpr std::string_view kPrefix = "/window/";
  if (!object.path.starts_with(kPrefix)) return make_error("no such object");
  auto window = windows_.find(std::stoll(object.path.substr(kPrefix.size())));
  if (window == windows_.end()) return make_error("no such object");
  auto published = published_.find(window->second.pid);
  if (published == published_.end() || !published->second.text_readable) {
    return make_error("it has no text");
  }
  const FakeWindow& field = window->second;
  std::size_t from = field.caret > count ? field.caret - count : 0;
  return encode_utf8(std::u32string_view(field.text).substr(from, field.caret - from));
}

bool FakeDesktop::process_holds_pseudo_terminal(ProcessId process) {
  calls_.push_back("pseudo-terminal " + std::to_string(process));
  return pseudo_terminal_holders_.contains(process);
}

void FakeDesktop::clear_records() {
  sleeps_.clear();
  batches_.clear();
  calls_.clear();
}

std::vector<std::string> FakeDesktop::calls_starting(
    std::initializer_list<std::string_view> prefixes) const {
  std::vector<std::string> found;
  for (const std::string& call : calls_) {
    for (std::string_view prefix : prefixes) {
      if (call.starts_with(prefix)) {
        found.push_back(call);
        break;
      }
    }
  }
  return found;
}

// --- time and windows ---------------------------------------------------------------------------

void FakeDesktop::sleep_ms(std::uint32_t ms) {
  sleeps_.push_back(ms);
  now_ms_ += ms;
  calls_.push_back("sleep " + std::to_string(ms));
}

WindowHandle FakeDesktop::foreground_window() {
  calls_.emplace_back("foreground_window");
  return foreground_;
}

ProcessId FakeDesktop::window_thread_process(WindowHandle window) {
  calls_.push_back("window_thread_process " + std::to_string(window));
  auto it = windows_.find(window);
  return it == windows_.end() ? 0 : it->second.pid;
}

ProcessId FakeDesktop::current_process_id() {
  calls_.emplace_back("current_process_id");
  return own_pid_;
}

ThreadId FakeDesktop::window_thread_id(WindowHandle window) {
  auto it = windows_.find(window);
  return it == windows_.end() ? 0 : it->second.thread;
}

bool FakeDesktop::attach_thread_input(ThreadId from, ThreadId to, bool attach) {
  calls_.push_back(std::string(attach ? "attach " : "detach ") + std::to_string(from) + " " +
                   std::to_string(to));
  return true;
}

bool FakeDesktop::is_window(WindowHandle window) {
  return windows_.contains(window);
}

bool FakeDesktop::is_iconic(WindowHandle window) {
  auto it = windows_.find(window);
  return it != windows_.end() && it->second.iconic;
}

void FakeDesktop::restore_window(WindowHandle window) {
  calls_.push_back("restore " + std::to_string(window));
  if (auto it = windows_.find(window); it != windows_.end()) it->second.iconic = false;
}

void FakeDesktop::bring_window_to_top(WindowHandle window) {
  calls_.push_back("bring_to_top " + std::to_string(window));
}

bool FakeDesktop::set_foreground_window(WindowHandle window) {
  calls_.push_back("set_foreground " + std::to_string(window));
  if (!windows_.contains(window) || refused_foreground_.contains(window)) return false;
  foreground_ = window;
  keyboard_nowhere_ = false;  // the window it was given to holds the keyboard focus now
  return true;
}

WindowHandle FakeDesktop::get_focus() {
  auto it = windows_.find(foreground_);
  return it == windows_.end() ? 0 : it->second.focused_control;
}

void FakeDesktop::set_focus(WindowHandle window) {
  calls_.push_back("set_focus " + std::to_string(window));
}

void FakeDesktop::send_message(WindowHandle window, WindowMessage message) {
  calls_.push_back("message " + std::to_string(window) +
                   (message == WindowMessage::Copy ? " copy" : " paste"));
}

std::string FakeDesktop::process_image_path(ProcessId process) {
  auto it = images_.find(process);
  return it == images_.end() ? "" : it->second;
}

std::string FakeDesktop::class_name(WindowHandle window) {
  auto it = windows_.find(window);
  return it == windows_.end() ? "" : it->second.class_name;
}

bool FakeDesktop::pastes_beside_selection(WindowHandle window) {
  auto it = windows_.find(window);
  return it != windows_.end() && it->second.pastes_beside_selection;
}

std::string FakeDesktop::window_text(WindowHandle window) {
  auto it = windows_.find(window);
  return it == windows_.end() ? "" : it->second.title;
}

// --- keyboard ------------------------------------------------------------------------------------

std::uint16_t FakeDesktop::virtual_key_scan_code(VirtualKey vk) {
  return static_cast<std::uint16_t>(0x100 + vk);  // recognisably derived from the key
}

std::uint32_t FakeDesktop::send_input(std::span<const KeyEvent> batch) {
  calls_.push_back("input " + describe(batch));
  if (refuse_input_error_) {
    last_error_ = *refuse_input_error_;
    return 0;
  }
  batches_.emplace_back(batch.begin(), batch.end());
  now_ms_ += input_takes_ms_;
  auto target = keyboard_held_elsewhere_ ? windows_.end() : windows_.find(foreground_);
  Modifiers held;
  for (const KeyEvent& event : batch) {
    bool down = (event.flags & kKeyUp) == 0;
    switch (event.vk) {
      case 0x11:
        held.ctrl = down;
        continue;
      case 0x10:
        held.shift = down;
        continue;
      case 0x12:
        held.alt = down;
        continue;
      default:
        break;
    }
    if (down && target != windows_.end()) press(target->second, event.vk, held);
  }
  return static_cast<std::uint32_t>(batch.size());
}

void FakeDesktop::press(FakeWindow& field, VirtualKey key, const Modifiers& held) {
  auto selection = [&]() -> std::pair<std::size_t, std::size_t> {
    if (!field.anchor) return {field.caret, field.caret};
    return {std::min(*field.anchor, field.caret), std::max(*field.anchor, field.caret)};
  };
  if (field.right_to_left && (key == 0x25 || key == 0x27)) key = key == 0x25 ? 0x27 : 0x25;
  switch (key) {
    case 0x25:  // Left
      if (held.shift) {
        if (!field.anchor) field.anchor = field.caret;
        field.caret = previous_caret_stop(field.text, field.caret);
        // Tk offers every selection it makes as the primary selection at once.
        if (field.pastes_beside_selection) set_primary_owner(field.pid, selected_text_of(field));
      } else {
        field.caret = selection().first;
        field.anchor.reset();
      }
      return;
    case 0x27:  // Right
      if (held.shift) {
        if (!field.anchor) field.anchor = field.caret;
        field.caret = next_caret_stop(field.text, field.caret);
      } else if (field.anchor) {
        field.caret = selection().second;
        field.anchor.reset();
      } else if (field.caret < field.text.size()) {
        ++field.caret;
      }
      return;
    case 0x08: {  // Backspace
      auto [from, to] = selection();
      if (from == to && from > 0) --from;
      field.text.erase(from, to - from);
      field.caret = from;
      field.anchor.reset();
      return;
    }
    case 0x2E: {  // Delete
      auto [from, to] = selection();
      if (from == to && to < field.text.size()) ++to;
      field.text.erase(from, to - from);
      field.caret = from;
      field.anchor.reset();
      return;
    }
    case 0x41:  // A
      if (held.ctrl) {
        field.anchor = 0;
        field.caret = field.text.size();
      }
      return;
    case 0x43:  // C
      if (held.ctrl && !held.shift && field.terminal) {
        ++field.interrupts;
      } else if (held.ctrl && held.shift && field.smart_copy && selected_text_of(field).empty()) {
        ++field.interrupts;
      } else if (held.ctrl && (held.shift == field.terminal)) {
        copy_key(field);
      }
      return;
    case 0x56:  // V
      if (held.ctrl && field.ctrl_v_pastes) paste_into(field, clipboard_.value_or(""));
      return;
    case 0x2D:  // Insert
      if (held.shift) paste_into(field, primary_text_.value_or(clipboard_.value_or("")));
      return;
    default:
      return;
  }
}

void FakeDesktop::copy_key(FakeWindow& field) {
  if (field.ctrl_c_is_prefix) {
    ++field.pending_prefixes;
    return;
  }
  bool selected = field.anchor && *field.anchor != field.caret;
  if (field.copy_key_ends_selection) {
    if (!selected) return;
    std::string text = selected_text_of(field);
    field.caret = std::min(*field.anchor, field.caret);
    field.anchor.reset();
    set_primary_owner(field.pid, std::move(text));
    return;
  }
  if (!selected && field.copies_line_without_selection) {
    std::u32string_view text(field.text);
    std::size_t start = text.rfind(U'\n', field.caret == 0 ? 0 : field.caret - 1);
    start = start == std::u32string_view::npos || field.caret == 0 ? 0 : start + 1;
    std::size_t end = std::min(text.find(U'\n', field.caret), text.size());
    std::string line = encode_utf8(text.substr(start, end - start)) + "\n";
    field.caret = start;
    pending_copy_ = PendingCopy{now_ms_ + field.copy_delay_ms, std::move(line), field.pid};
    apply_pending_copy();
    return;
  }
  copy_selection(field);
}

void FakeDesktop::copy_selection(FakeWindow& field) {
  if (!field.anchor || *field.anchor == field.caret) return;  // nothing selected: nothing copied
  std::size_t from = std::min(*field.anchor, field.caret);
  std::size_t to = std::max(*field.anchor, field.caret);
  std::string copied = encode_utf8(std::u32string_view(field.text).substr(from, to - from));
  pending_copy_ = PendingCopy{now_ms_ + field.copy_delay_ms, std::move(copied), field.pid};
  apply_pending_copy();
}

void FakeDesktop::paste_into(FakeWindow& field, const std::string& text) {
  if (field.pastes_beside_selection) {
    std::u32string inserted = decode_utf8(text);
    field.text.insert(field.caret, inserted);
    field.caret += inserted.size();
    field.anchor.reset();
    return;
  }
  auto from = field.anchor ? std::min(*field.anchor, field.caret) : field.caret;
  auto to = field.anchor ? std::max(*field.anchor, field.caret) : field.caret;
  std::u32string inserted = decode_utf8(text);
  field.text.replace(from, to - from, inserted);
  field.caret = from + inserted.size();
  field.anchor.reset();
}

bool FakeDesktop::async_key_down(VirtualKey vk) {
  auto it = held_until_.find(vk);
  return it != held_until_.end() && now_ms_ < it->second;
}

// --- clipboard -----------------------------------------------------------------------------------

void FakeDesktop::apply_pending_copy() {
  if (pending_fill_ && now_ms_ >= pending_fill_->first) {
    set_clipboard(std::move(pending_fill_->second));
    clipboard_owner_ = -2;  // the clipboard manager
    clipboard_owner_pid_ = kClipboardManager;
    pending_fill_.reset();
  }
  if (pending_copy_ && now_ms_ >= pending_copy_->visible_at) {
    set_clipboard(std::move(pending_copy_->text));
    clipboard_owner_ = -1;  // another program
    clipboard_owner_pid_ = pending_copy_->by;
    pending_copy_.reset();
  }
}

void FakeDesktop::set_clipboard(std::optional<std::string> text) {
  clipboard_ = std::move(text);
  markers_.clear();
  ++sequence_;
}

bool FakeDesktop::clipboard_open(WindowHandle owner) {
  if (clipboard_locked_tries_ > 0) {
    --clipboard_locked_tries_;
    calls_.emplace_back("clipboard open refused");
    return false;
  }
  calls_.push_back("clipboard open " + std::to_string(owner));
  clipboard_is_open_ = true;
  clipboard_owner_ = owner;
  clipboard_owner_pid_ = own_pid_;
  return true;
}

void FakeDesktop::clipboard_empty() {
  calls_.emplace_back("clipboard empty");
  set_clipboard(std::nullopt);
}

ClipboardData FakeDesktop::clipboard_set_text(std::string_view utf8) {
  calls_.push_back("clipboard set_text " + quoted(utf8));
  if (set_text_result_ == ClipboardData::Stored) {
    clipboard_ = std::string(utf8);
    ++sequence_;
  }
  return set_text_result_;
}

std::uint32_t FakeDesktop::clipboard_register_format(std::string_view name) {
  if (unregistrable_.contains(std::string(name))) return 0;
  auto it = std::find(formats_.begin(), formats_.end(), name);
  if (it == formats_.end()) it = formats_.insert(formats_.end(), std::string(name));
  return 0xC000 + static_cast<std::uint32_t>(it - formats_.begin());
}

ClipboardData FakeDesktop::clipboard_set_marker(std::uint32_t format) {
  const std::string& name = formats_.at(format - 0xC000);
  calls_.push_back("clipboard set_marker " + name);
  auto failure = marker_failures_.find(name);
  if (failure != marker_failures_.end()) return failure->second;
  markers_.insert(name);
  return ClipboardData::Stored;
}

bool FakeDesktop::clipboard_close() {
  calls_.emplace_back("clipboard close");
  clipboard_is_open_ = false;
  return close_result_;
}

bool FakeDesktop::clipboard_put_text(std::string_view utf8) {
  calls_.push_back("clipboard put " + quoted(utf8));
  if (!put_result_) return false;
  set_clipboard(std::string(utf8));
  clipboard_owner_ = 0;
  clipboard_owner_pid_ = own_pid_;
  if (filler_ && utf8.empty()) {
    pending_fill_ = std::make_pair(now_ms_ + filler_->first, filler_->second);
  }
  return true;
}

Result<std::string> FakeDesktop::clipboard_get_text() {
  apply_pending_copy();
  calls_.emplace_back("clipboard read");
  if (reads_fail_) return make_error("clipboard read failed");
  if (!clipboard_) return make_error("no text on the clipboard");
  return *clipboard_;
}

std::uint64_t FakeDesktop::clipboard_sequence_number() {
  apply_pending_copy();
  return sequence_;
}

ProcessId FakeDesktop::clipboard_owner_process() {
  apply_pending_copy();
  return clipboard_owner_pid_;
}

bool FakeDesktop::keys_handled(WindowHandle window) {
  calls_.push_back("keys handled " + std::to_string(window));
  auto it = windows_.find(window);
  if (it == windows_.end() || !it->second.answers_pings) return false;
  now_ms_ += it->second.ping_answer_ms;  // the question waits for the busy program
  apply_pending_copy();
  return true;
}

bool FakeDesktop::set_primary_selection_text(std::string_view utf8) {
  calls_.push_back("primary set " + quoted(utf8));
  set_primary_owner(own_pid_, std::string(utf8));
  return true;
}

ProcessId FakeDesktop::primary_selection_owner() {
  return primary_owner_;
}

bool FakeDesktop::primary_selection_held_by_own_window() {
  calls_.emplace_back("primary held by own window");
  return primary_by_own_window_;
}

Result<std::string> FakeDesktop::primary_selection_text() {
  calls_.emplace_back("primary read");
  if (!primary_text_) return make_error("no primary selection");
  return *primary_text_;
}

// --- data protection -----------------------------------------------------------------------------
// A reversible stand-in: magic byte, user, the associated text's length and bytes, then the data
// with every byte inverted. Opening checks all of it.

Result<Bytes> FakeDesktop::protect_data(std::span<const std::uint8_t> data,
                                        std::string_view associated) {
  if (protection_fails_) return make_error(protection_failure_);
  Bytes blob = {kBlobMagic, user_, static_cast<std::uint8_t>(associated.size())};
  blob.insert(blob.end(), associated.begin(), associated.end());
  for (std::uint8_t byte : data) blob.push_back(static_cast<std::uint8_t>(~byte));
  return blob;
}

std::optional<Bytes> FakeDesktop::unprotect_data(std::span<const std::uint8_t> blob,
                                                 std::string_view associated) {
  if (protection_fails_) return std::nullopt;
  std::size_t header = 3 + associated.size();
  if (blob.size() < header || blob[0] != kBlobMagic || blob[1] != user_ ||
      blob[2] != associated.size() ||
      !std::equal(associated.begin(), associated.end(), blob.begin() + 3)) {
    return std::nullopt;
  }
  Bytes data;
  for (std::size_t i = header; i < blob.size(); ++i)
    data.push_back(static_cast<std::uint8_t>(~blob[i]));
  return data;
}

std::optional<ScreenPoint> FakeDesktop::cursor_pos() {
  calls_.emplace_back("cursor_pos");
  return cursor_;
}

std::optional<ScreenRect> FakeDesktop::monitor_work_area(ScreenPoint point,
                                                         MonitorFallback fallback) {
  calls_.push_back("monitor_work_area " + std::to_string(point.x) + "," + std::to_string(point.y) +
                   (fallback == MonitorFallback::Nearest ? " nearest" : " primary"));
  if (monitor_queries_fail_) return std::nullopt;
  auto index = pick_monitor(monitors_, point, fallback);
  if (!index) return std::nullopt;
  return monitors_[*index].work;
}

}  // namespace kestro
