#include "commands/replaced_selection.hpp"

#include <string>

#include "commands/keyboard_input.hpp"
#include "commands/reselect_text.hpp"
#include "commands/selection_capture.hpp"
#include "core/text.hpp"

namespace kestro {
namespace {

constexpr std::uint32_t kAfterClearMs = 30;
constexpr std::uint32_t kPollMs = 50;
// Where the selection is there, the copy is in as soon as the editor has handled the keys; where
// it is gone, each look only delays the re-selection. As many looks as a capture that may fall
// back to selecting the whole field.
constexpr std::uint32_t kFirstLookPolls = kFallbackCaptureAttempts;

// The first look at the target's selection, made on every such paste, also into editors that
// kept their selection: Ctrl+C, read as soon as the keys were handled, then every 50 ms. The
// paste has let go of the modifiers and given the target the focus already, so the capture's
// waits for those would only delay it. The clipboard counts once it changed after the clear.
std::string copy_selection_now(Desktop& desktop) {
  (void)desktop.clipboard_put_text("");
  desktop.sleep_ms(kAfterClearMs);
  const std::uint64_t cleared = desktop.clipboard_sequence_number();
  send_batch(desktop, key_chord(desktop, {vk::kControl, vk::kC}));
  for (std::uint32_t poll = 0; poll <= kFirstLookPolls; ++poll) {
    if (poll > 0) desktop.sleep_ms(kPollMs);
    if (desktop.clipboard_sequence_number() == cleared) continue;
    auto text = desktop.clipboard_get_text();
    if (text && !is_blank(text.value())) return std::move(text).value();
  }
  return {};
}

}  // namespace

ReplacedSelection reselect_replaced_text(AppHandle& app, std::string_view replaced) {
  Desktop& desktop = app.desktop();
  const std::string copied = copy_selection_now(desktop);
  if (selection_matches(copied, replaced)) return ReplacedSelection::Kept;
  // Something else is selected: that is the user's, and nothing here may replace it.
  if (!copied.empty()) return ReplacedSelection::NotFound;

  // The editor kept the caret where the selection's moving end was: after the text when it was
  // selected rightwards (a drag, Shift+Right), before it when selected leftwards (Shift+Left).
  const std::string text(replaced);
  std::string again = reselect_text(app, text, TextSide::BeforeCaret);
  if (selection_matches(again, text)) return ReplacedSelection::SelectedAgain;
  // A selection leftwards of the caret collapses to its right end, where the caret stood.
  if (!again.empty()) tap_right_arrow(desktop);

  again = reselect_text(app, text, TextSide::AfterCaret);
  if (selection_matches(again, text)) return ReplacedSelection::SelectedAgain;
  if (!again.empty()) tap_left_arrow(desktop);
  return ReplacedSelection::NotFound;
}

}  // namespace kestro
