#pragma once
// Before a terminal paste erases the selection with Backspace, from the cursor back, it makes sure
// the selection is what ends the line typed there. A selection dragged one character short (or
// one made on a line of output) would otherwise erase the wrong characters: the end of the line
// and some of the user's text before the selection.

#include <optional>
#include <string>
#include <string_view>

#include "platform/desktop.hpp"

namespace kestro {

struct TypedLineEnd {
  bool confirmed = false;
  std::string reason;  // what was read back, or why nothing could be; for the log
};

// The selection the terminal holds: read before the paste takes the primary selection over.
struct HeldSelection {
  std::optional<std::string> text;  // as the terminal serves it; none when it holds none
  std::string why_none;
};
HeldSelection read_held_selection(Desktop& desktop, WindowHandle terminal);

// Read back the way the terminal allows: where it publishes its text on the accessibility bus,
// the text before its cursor must end with `erased` (asked with the terminal in front, where its
// widget has the focus); otherwise the selection it held must be `erased` and run past the end of
// its line (the terminal then ends it with a line break), as a selection dragged on past the
// line's last character does.
TypedLineEnd check_typed_line_end(Desktop& desktop, WindowHandle terminal, std::string_view erased,
                                  const HeldSelection& held);

}  // namespace kestro
