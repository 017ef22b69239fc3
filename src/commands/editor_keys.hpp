#pragma once
// Editors whose copy and paste keys are not Ctrl+C and Ctrl+V. Their selection is read from the
// primary selection, which they hold while it is active, and nothing is pasted into them by a key
// they do not take: the text is left on the clipboard for the editor's own paste command.

#include <cstddef>
#include <deque>
#include <mutex>
#include <string>

#include "commands/terminal_detect.hpp"
#include "platform/desktop.hpp"

namespace kestro {

struct EditorKeys {
  // Ctrl+C copies. In Emacs it is a prefix key: Emacs would wait for the rest of a command, and
  // the user's next key would complete it.
  bool copy_key = true;
  // Ctrl+V pastes. In gvim it starts a block selection (or, in Insert mode, inserts the next
  // key as it is); in Emacs it scrolls.
  bool paste_key = true;
  // Ctrl+A selects everything. In gvim it adds one to the number at the cursor; in Emacs it goes
  // to the start of the line.
  bool select_all_key = true;
  // Ctrl+C ends the selection, and the editor takes the primary selection anew with its text
  // (gvim, leaving Visual mode): one that does not has nothing selected.
  bool copy_key_ends_selection = false;
  // With nothing selected, Ctrl+C copies the line at the caret with its line break (KDE's text
  // editor component: kwrite, kate). A real selection there is also the primary selection.
  bool copies_line_without_selection = false;
};

EditorKeys editor_keys_of(const WindowIdentity& identity);

// The windows whose selection came from the primary selection because their copy keys brought
// nothing: an editor that does not copy with Ctrl+C is not trusted to paste with Ctrl+V either.
// The latest few are kept; a later capture through the clipboard takes a window off.
class PrimaryReadWindows {
 public:
  void note(WindowHandle window, bool read_from_primary);
  bool contains(WindowHandle window);
  void clear();

 private:
  static constexpr std::size_t kKept = 16;
  std::mutex lock_;
  std::deque<WindowHandle> windows_;
};

PrimaryReadWindows& primary_read_windows();

// Whether a Ctrl+V paste reaches the window's document. identity: the window's, where the caller
// has read it already.
bool takes_paste_key(Desktop& desktop, WindowHandle window,
                     const WindowIdentity* identity = nullptr);
// What a paste into such a window answers: the text is on the clipboard, nothing was typed.
std::string no_paste_key_error(WindowHandle window);

}  // namespace kestro
