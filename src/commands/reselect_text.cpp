#include "commands/reselect_text.hpp"

#include <algorithm>

#include "commands/keyboard_input.hpp"
#include "commands/selection_capture.hpp"
#include "core/caret_stops.hpp"
#include "core/text.hpp"

namespace kestro {
namespace {

constexpr std::uint32_t kCopyBackAttempts = 24;

// Editors do not agree on what one arrow step walks over: GTK's text views stop inside a
// Devanagari conjunct and before a Thai sara am, where the Unicode character rules see one
// character, so a count that suits one editor selects too little in another. When the copy-back
// is only the caret's end of the text, or the text with something more at its far end, the
// selection is widened or narrowed by the difference and copied again; anything else is a real
// change and is left to the comparison. Each round leaves only the differences inside the part
// it added, so a few rounds settle even a long paragraph.
constexpr int kReselectRounds = 6;

std::string copy_selection_back(AppHandle& app, std::uint32_t attempts) {
  auto copied = capture_selection(app, attempts);
  return copied ? std::move(copied).value() : std::string();
}

}  // namespace

std::string reselect_text(AppHandle& app, const std::string& text, TextSide side) {
  Desktop& desktop = app.desktop();
  const bool before = side == TextSide::BeforeCaret;
  // The selection grows at its far end from the caret: leftwards for a text before the caret.
  auto widen = [&](std::size_t count) {
    before ? select_chars_left(desktop, count) : select_chars_right(desktop, count);
  };
  auto narrow = [&](std::size_t count) {
    before ? select_chars_right(desktop, count) : select_chars_left(desktop, count);
  };
  // The caret's end of a text, and the part of it beyond that end.
  auto near_end_of = [&](std::string_view whole, std::string_view part) {
    return before ? whole.ends_with(part) : whole.starts_with(part);
  };
  auto far_part = [&](std::string_view whole, std::size_t near_size) {
    return before ? whole.substr(0, whole.size() - near_size) : whole.substr(near_size);
  };

  widen(count_caret_stops(text));
  std::string copied = copy_selection_back(app, kCopyBackAttempts);
  const std::string wanted = crlf_to_lf(text);
  for (int round = 0; round < kReselectRounds; ++round) {
    const std::string got = crlf_to_lf(copied);
    if (got.empty() || got == wanted) break;
    if (got.size() < wanted.size() && near_end_of(wanted, got)) {
      widen(std::max<std::size_t>(1, count_caret_stops(far_part(wanted, got.size()))));
    } else if (got.size() > wanted.size() && near_end_of(got, wanted)) {
      narrow(std::max<std::size_t>(1, count_caret_stops(far_part(got, wanted.size()))));
    } else {
      break;
    }
    copied = copy_selection_back(app, kCopyBackAttempts);
  }
  return copied;
}

bool selection_matches(std::string_view copied, std::string_view text) {
  return crlf_to_lf(copied) == crlf_to_lf(text);
}

}  // namespace kestro
