#pragma once
// Makes sure the text a paste is to replace is still selected in the window in front. A GTK text
// view drops its selection when another program takes the primary selection, and so it does when
// the user selects text in one of this program's own pages (the review popup, before pressing
// Insert): the paste would then land at the caret, beside the text it was meant to replace.

#include <string_view>

#include "shell/shell.hpp"

namespace kestro {

enum class ReplacedSelection {
  Kept,           // the text is still selected
  SelectedAgain,  // it was no longer selected and stood beside the caret: it is selected again
  NotFound,       // neither: nothing is selected, or something else is
};

// Copies the selection of the window in front; where nothing is selected, selects the text on
// either side of the caret and copies that back. A re-selection that does not hold the text is
// collapsed back to the caret, so the document is as it was. The clipboard is used for the
// copies.
ReplacedSelection reselect_replaced_text(AppHandle& app, std::string_view replaced);

}  // namespace kestro
