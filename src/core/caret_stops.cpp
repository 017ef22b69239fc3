#include "core/caret_stops.hpp"

#include <unicode/ubrk.h>
#include <unicode/utext.h>

#include <memory>

#include "core/text.hpp"

namespace kestro {
namespace {

struct BreakIteratorClose {
  void operator()(UBreakIterator* iterator) const { ubrk_close(iterator); }
};
struct TextClose {
  void operator()(UText* text) const { utext_close(text); }
};

}  // namespace

std::size_t count_caret_stops(std::string_view utf8) {
  const std::string text = crlf_to_lf(utf8);
  if (text.empty()) return 0;
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<UText, TextClose> utext(
      utext_openUTF8(nullptr, text.data(), static_cast<int64_t>(text.size()), &status));
  std::unique_ptr<UBreakIterator, BreakIteratorClose> breaks(
      ubrk_open(UBRK_CHARACTER, "", nullptr, 0, &status));
  if (U_SUCCESS(status)) ubrk_setUText(breaks.get(), utext.get(), &status);
  // Without the segmentation tables every code point is taken as a stop of its own.
  if (U_FAILURE(status)) return count_code_points(text);
  ubrk_first(breaks.get());
  std::size_t stops = 0;
  while (ubrk_next(breaks.get()) != UBRK_DONE) ++stops;
  return stops;
}

}  // namespace kestro
