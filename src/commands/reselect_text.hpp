#pragma once
// Selects a known text again beside the caret of the window in front and copies the selection
// back, so that the caller can check it holds exactly that text before anything is changed: the
// undo re-selects what it pasted, a paste re-selects what the user had selected when the target
// dropped that selection.

#include <string>
#include <string_view>

#include "shell/shell.hpp"

namespace kestro {

// Where the text stands: just before the caret (selected with Shift+Left) or just after it
// (Shift+Right).
enum class TextSide { BeforeCaret, AfterCaret };

// Selects the text on its side of the caret and answers what was then copied back (empty when
// nothing could be copied). The taps are counted in the characters editors step over, and where
// an editor counts differently the selection is widened or narrowed until it holds the text.
std::string reselect_text(AppHandle& app, const std::string& text, TextSide side);

// Both texts with CR LF read as LF, then compared byte for byte.
bool selection_matches(std::string_view copied, std::string_view text);

}  // namespace kestro
