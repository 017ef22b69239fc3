#include "commands/undo_replace.hpp"

#include <algorithm>
#include <limits>
#include <string>

#include "commands/keyboard_input.hpp"
#include "commands/paste_engine.hpp"
#include "commands/private_clipboard.hpp"
#include "commands/selection_capture.hpp"
#include "commands/terminal_detect.hpp"
#include "commands/undo_stash.hpp"
#include "core/caret_stops.hpp"
#include "core/log_line.hpp"
#include "core/text.hpp"

namespace kestro {
namespace {

constexpr std::uint32_t kAfterFocusMs = 80;
constexpr std::uint32_t kCopyBackAttempts = 24;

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

std::string copy_back(AppHandle& app) {
  auto copied = capture_selection(app, kCopyBackAttempts);
  return copied ? std::move(copied).value() : std::string();
}

// Shift+arrow runs that move the selection's moving end toward the start or the end of the
// pasted text, and keep count so that they can be taken back. Editors do not agree on which arrow
// walks toward the start: in a right-to-left field of Chromium's (an Arabic or Hebrew page) and
// in a right-to-left paragraph of a GTK text view, Left walks toward the end of the text. There
// the walk is mirrored.
class SelectionWalk {
 public:
  SelectionWalk(Desktop& desktop, bool mirrored) : desktop_(desktop), mirrored_(mirrored) {}

  void toward_start(std::size_t taps) {
    mirrored_ ? select_chars_right(desktop_, taps) : select_chars_left(desktop_, taps);
    taps_toward_start_ += static_cast<std::int64_t>(taps);
  }
  void toward_end(std::size_t taps) {
    mirrored_ ? select_chars_left(desktop_, taps) : select_chars_right(desktop_, taps);
    taps_toward_start_ -= static_cast<std::int64_t>(taps);
  }
  // Every tap sent so far, taken back: the selection is as it was before the walk.
  void retrace() {
    if (taps_toward_start_ > 0) toward_end(static_cast<std::size_t>(taps_toward_start_));
    if (taps_toward_start_ < 0) toward_start(static_cast<std::size_t>(-taps_toward_start_));
  }

 private:
  Desktop& desktop_;
  bool mirrored_;
  std::int64_t taps_toward_start_ = 0;
};

// Editors do not agree on what one Left walks over either: GTK's text views stop inside a
// Devanagari conjunct and before a Thai sara am, where the Unicode character rules see one
// character, so a count that suits one editor selects too little in another (and undo then
// claimed the document had changed). When the copy-back is only the end of the inserted text, or
// the inserted text with something before it, the selection is widened or narrowed by the
// difference and copied again; anything else is a real change and is left to the comparison.
// Each round leaves only the differences inside the part it added, so a few rounds settle even a
// long paragraph.
constexpr int kReselectRounds = 6;

std::string reselect_inserted(AppHandle& app, SelectionWalk& walk, const std::string& inserted) {
  walk.toward_start(count_caret_stops(inserted));
  std::string copied = copy_back(app);
  const std::string wanted = crlf_to_lf(inserted);
  for (int round = 0; round < kReselectRounds; ++round) {
    const std::string got = crlf_to_lf(copied);
    if (got.empty() || got == wanted) break;
    if (got.size() < wanted.size() && wanted.ends_with(got)) {
      const std::string_view missing(wanted.data(), wanted.size() - got.size());
      walk.toward_start(std::max<std::size_t>(1, count_caret_stops(missing)));
    } else if (got.size() > wanted.size() && got.ends_with(wanted)) {
      const std::string_view extra(got.data(), got.size() - wanted.size());
      walk.toward_end(std::max<std::size_t>(1, count_caret_stops(extra)));
    } else {
      break;
    }
    copied = copy_back(app);
  }
  return copied;
}

// Where Shift+Left did not select the inserted text, the other arrow is tried from the caret:
// in a right-to-left field, Shift+Left took what follows the caret (or nothing, at the field's
// end), and undo called the document changed while it was not. The first selection is walked
// back to the caret first. Answers whether the inserted text is selected now; if not, every key
// of the try is taken back, leaving the first selection as it was.
bool reselect_mirrored(AppHandle& app, Desktop& desktop, const std::string& inserted,
                       const std::string& first_copied) {
  SelectionWalk mirrored(desktop, true);
  mirrored.toward_start(count_caret_stops(first_copied));
  if (selection_matches(reselect_inserted(app, mirrored, inserted), inserted)) return true;
  mirrored.retrace();
  return false;
}

}  // namespace

bool selection_matches(std::string_view copied, std::string_view inserted) {
  return crlf_to_lf(copied) == crlf_to_lf(inserted);
}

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
    log_line("Undo", "HWND " + std::to_string(record.hwnd) +
                         " could not be brought to the front \u2014 leaving documents untouched");
    return hand_back(app, record, "clipboard", "changed");
  }
  // An open menu or a screen locker would take the Shift+Left taps and the copy keys.
  if (desktop.keyboard_held_elsewhere()) {
    log_line("Undo", "Another program holds the keyboard \u2014 leaving documents untouched");
    return hand_back(app, record, "clipboard", "changed");
  }
  SelectionWalk walk(desktop, false);
  std::string copied_text = reselect_inserted(app, walk, record.inserted);
  bool matches = selection_matches(copied_text, record.inserted) ||
                 reselect_mirrored(app, desktop, record.inserted, copied_text);

  if (!matches) {
    log_line("Undo", "Selection does not match the replaced text (" +
                         std::to_string(count_code_points(copied_text)) + " vs " +
                         std::to_string(count_code_points(record.inserted)) +
                         " chars) \u2014 leaving document untouched");
    tap_right_arrow(desktop);
    return hand_back(app, record, "clipboard", "changed");
  }
  if (!record.replaced.empty()) {
    auto restored = paste_text_to_window(app, record.hwnd, record.replaced, kComboCtrlV, 0, false);
    if (!restored) return std::move(restored).take_error();
  } else {
    tap_backspace(desktop);
  }
  log_line("Undo", "Restored " + std::to_string(count_code_points(record.replaced)) +
                       " chars on HWND " + std::to_string(record.hwnd));
  return undo_result("undone", std::nullopt, record.mode);
}

}  // namespace kestro
