#include "commands/reselect_text.hpp"

#include <algorithm>
#include <cstdint>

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

// Shift+arrow runs that move the selection's moving end toward the start or the end of the
// text, and keep count so that they can be taken back. Mirrored, Left walks toward the end, as
// in a right-to-left field.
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

std::string reselect_with(AppHandle& app, SelectionWalk& walk, const std::string& text,
                          TextSide side) {
  const bool before = side == TextSide::BeforeCaret;
  // The selection grows at its far end from the caret: toward the start for a text before it.
  auto widen = [&](std::size_t count) {
    before ? walk.toward_start(count) : walk.toward_end(count);
  };
  auto narrow = [&](std::size_t count) {
    before ? walk.toward_end(count) : walk.toward_start(count);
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

}  // namespace

std::string reselect_text(AppHandle& app, const std::string& text, TextSide side) {
  SelectionWalk walk(app.desktop(), false);
  return reselect_with(app, walk, text, side);
}

bool reselect_text_mirrored(AppHandle& app, const std::string& text,
                            const std::string& first_copied) {
  SelectionWalk walk(app.desktop(), true);
  walk.toward_start(count_caret_stops(first_copied));
  if (selection_matches(reselect_with(app, walk, text, TextSide::BeforeCaret), text)) return true;
  walk.retrace();
  return false;
}

bool selection_matches(std::string_view copied, std::string_view text) {
  return crlf_to_lf(copied) == crlf_to_lf(text);
}

}  // namespace kestro
