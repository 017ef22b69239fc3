#pragma once
// How many Backspaces erase a text from the end of a shell's command line. GNU readline (bash)
// and fish erase a character together with the zero-width ones that follow it: a combining
// accent, a Devanagari virama or vowel sign, a zero-width joiner, a variation selector. Counting
// those as Backspaces of their own erased as many of the user's characters before the text.

#include <cstddef>
#include <string_view>

namespace kestro {

// One Backspace per character that takes room on the screen; CR LF and LF are one each, and
// invalid bytes one each. A zero-width character at the very start goes with the character
// before the text and is not counted: a line editor that erases one code point per Backspace
// (the terminal's own line editing, zsh) is then left with a remnant of the text, never short of
// the user's own characters.
std::size_t count_backspace_stops(std::string_view utf8);

}  // namespace kestro
