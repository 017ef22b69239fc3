#pragma once
// How many caret stops a text has: the user-perceived characters (extended grapheme clusters)
// that one Left arrow walks over in a text editor. A letter with its accents, an emoji with its
// skin tone or a family joined by zero-width joiners is one stop of several code points.

#include <cstddef>
#include <string_view>

namespace kestro {

// The caret stops of a UTF-8 text; CR LF is one stop, as it is one keystroke. Invalid bytes
// count as one stop each.
std::size_t count_caret_stops(std::string_view utf8);

}  // namespace kestro
