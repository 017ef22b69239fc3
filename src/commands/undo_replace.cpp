#include "commands/undo_replace.hpp"

#include <algorithm>
#include <limits>
#include <string>

#include "commands/keyboard_input.hpp"
#include "commands/paste_engine.hpp"
#include "commands/private_clipboard.hpp"
#include "commands/reselect_text.hpp"
#include "commands/terminal_detect.hpp"
#include "commands/undo_stash.hpp"
#include "core/json_args.hpp"
#include "core/log_line.hpp"
#include "core/text.hpp"

namespace kestro {
namespace {

constexpr std::uint32_t kAfterFocusMs = 80;

Json undo_result(std::string_view status, std::optional<std::string_view> reason,
                 std::optional<std::string_view> mode) {
  return Json{{"status", status},
              {"reason", reason ? Json(*reason) : Json(nullptr)},
              {"mode", mode ? Json(*mode) : Json(nullptr)}};
}

std::uint64_t age_limit_ms(std::optional<std::uint64_t> expiry_minutes) {
  if (!expiry_minutes) return kDefaultUndoExpirySeconds * 1000;
  std::uint64_t minutes = *expiry_minutes == 0 ? 1 : *expiry_minutes;
  constexpr std::uint64_t kMaxMinutes = std::numeric_limits<std::uint64_t>::max() / 60'000;
  return minutes > kMaxMinutes ? std::numeric_limits<std::uint64_t>::max() : minutes * 60'000;
}

// The replaced text handed to the user instead: nothing to write when it is empty.
Result<Json> hand_back(AppHandle& app, const StashedReplace& record, std::string_view status,
                       std::optional<std::string_view> reason) {
  if (!record.replaced.empty()) {
    if (auto written = write_clipboard_private(app, record.replaced); !written) {
      return std::move(written).take_error();
    }
  }
  return undo_result(status, reason, record.mode);
}

}  // namespace

Result<Json> undo_last_replace(AppHandle& app, std::optional<std::uint64_t> expiry_minutes) {
  std::optional<StashedReplace> taken = undo_stash().take();
  if (!taken) return undo_result("empty", std::nullopt, std::nullopt);
  const StashedReplace& record = *taken;
  Desktop& desktop = app.desktop();

  std::uint64_t now = desktop.monotonic_now_ms();
  std::uint64_t elapsed = now > record.time_ms ? now - record.time_ms : 0;
  if (elapsed > age_limit_ms(expiry_minutes))
    return hand_back(app, record, "expired", std::nullopt);
  if (!desktop.is_window(record.hwnd)) return hand_back(app, record, "clipboard", "window-closed");
  if (record.combo != kComboCtrlV) return hand_back(app, record, "clipboard", "terminal");
  std::size_t chars = count_keystroke_chars(record.inserted);
  if (chars == 0 || chars > kUndoTextLimit) return hand_back(app, record, "clipboard", "too-long");

  // The caret is taken to stand right after the inserted text, where the paste left it. Editors
  // move it by whole characters as the user sees them: an accented letter or an emoji of several
  // code points takes one Shift+Left, so the taps are counted in those.
  wait_modifiers_released(desktop);
  force_focus_window(desktop, record.hwnd);
  desktop.sleep_ms(kAfterFocusMs);
  // Re-selecting in whatever window is in front instead could delete its text.
  if (window_kept_from_front(desktop, record.hwnd)) {
    log_line("Undo", "Window " + std::to_string(record.hwnd) +
                         " could not be brought to the front \u2014 leaving documents untouched");
    return hand_back(app, record, "clipboard", "changed");
  }
  // An open menu or a screen locker would take the Shift+Left taps and the copy keys.
  if (desktop.keyboard_held_elsewhere()) {
    log_line("Undo", "Another program holds the keyboard \u2014 leaving documents untouched");
    return hand_back(app, record, "clipboard", "changed");
  }
  std::string copied_text = reselect_text(app, record.inserted, TextSide::BeforeCaret);
  bool matches = selection_matches(copied_text, record.inserted) ||
                 reselect_text_mirrored(app, record.inserted, copied_text);

  if (!matches) {
    log_line("Undo", "Selection does not match the replaced text (" +
                         std::to_string(count_code_points(copied_text)) + " vs " +
                         std::to_string(count_code_points(record.inserted)) +
                         " chars) \u2014 leaving document untouched");
    tap_right_arrow(desktop);
    return hand_back(app, record, "clipboard", "changed");
  }
  if (!record.replaced.empty()) {
    auto restored = paste_text_to_window(app, record.hwnd, record.replaced, kComboCtrlV, 0, false,
                                         record.inserted);
    if (!restored) return std::move(restored).take_error();
  } else {
    tap_backspace(desktop);
  }
  log_line("Undo", "Restored " + std::to_string(count_code_points(record.replaced)) +
                       " chars on window " + std::to_string(record.hwnd));
  return undo_result("undone", std::nullopt, record.mode);
}

namespace {

Result<UndoLastReplaceArgs> read_undo_last_replace_args(const Json& args) {
  ArgReader r("undo_last_replace", args);
  UndoLastReplaceArgs out{};
  KESTRO_READ_ARG(out.expiry_minutes, r.optional_u64("expiryMinutes"));
  return out;
}

void answer_undo_last_replace(PageCall& call, UndoLastReplaceArgs& args) {
  call.reply.send(undo_last_replace(*call.app, args.expiry_minutes));
}

}  // namespace

const PageCommand kUndoLastReplaceCommand{
    "undo_last_replace",
    read_and_run_as_task<read_undo_last_replace_args, answer_undo_last_replace>};

}  // namespace kestro
