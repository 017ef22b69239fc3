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

// In a right-to-left field of Chromium's (an Arabic or Hebrew page) and a right-to-left
// paragraph of a GTK text view, Left walks toward the end of the text, so Shift+Left from after a
// text selected what follows the caret, or nothing. `first_copied` is what that selection held.
// The selection is walked back to the caret and the text before it selected with the arrows
// mirrored. Answers whether the text is selected now; when it is not, every key of this try is
// taken back, leaving the first selection as it was.
bool reselect_text_mirrored(AppHandle& app, const std::string& text,
                            const std::string& first_copied);

// Both texts with CR LF read as LF, then compared byte for byte.
bool selection_matches(std::string_view copied, std::string_view text);

}  // namespace kestro
