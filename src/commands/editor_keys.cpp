#include "commands/editor_keys.hpp"

#include <algorithm>
#include <array>
#include <string_view>

namespace kestro {
namespace {

// By the lower-cased window class or process image name. Debian runs Emacs as emacs-gtk (or
// emacs-lucid, emacs-nox in a terminal, which is the terminal's window) and gvim as vim.gtk3.
constexpr std::array<std::string_view, 5> kVimNames = {"gvim", "vim.gtk3", "vim.gtk", "vim.motif",
                                                       "vim.athena"};
constexpr std::array<std::string_view, 2> kTextEditorComponentNames = {"kwrite", "kate"};

template <std::size_t N>
bool named(const WindowIdentity& identity, const std::array<std::string_view, N>& names) {
  return std::any_of(names.begin(), names.end(), [&](std::string_view name) {
    return identity.process == name || identity.window_class == name;
  });
}

bool is_emacs(const WindowIdentity& identity) {
  return identity.window_class == "emacs" || identity.process == "emacs" ||
         identity.process.starts_with("emacs-");
}

}  // namespace

EditorKeys editor_keys_of(const WindowIdentity& identity) {
  EditorKeys keys;
  if (is_emacs(identity)) {
    keys.copy_key = false;
    keys.paste_key = false;
    keys.select_all_key = false;
  } else if (named(identity, kVimNames)) {
    keys.paste_key = false;
    keys.select_all_key = false;
    keys.copy_key_ends_selection = true;
  } else if (named(identity, kTextEditorComponentNames)) {
    keys.copies_line_without_selection = true;
  }
  return keys;
}

void PrimaryReadWindows::note(WindowHandle window, bool read_from_primary) {
  if (window == 0) return;
  std::lock_guard guard(lock_);
  std::erase(windows_, window);
  if (!read_from_primary) return;
  windows_.push_back(window);
  if (windows_.size() > kKept) windows_.pop_front();
}

bool PrimaryReadWindows::contains(WindowHandle window) {
  std::lock_guard guard(lock_);
  return std::find(windows_.begin(), windows_.end(), window) != windows_.end();
}

void PrimaryReadWindows::clear() {
  std::lock_guard guard(lock_);
  windows_.clear();
}

PrimaryReadWindows& primary_read_windows() {
  static PrimaryReadWindows windows;
  return windows;
}

bool takes_paste_key(Desktop& desktop, WindowHandle window, const WindowIdentity* identity) {
  if (window == 0) return true;
  if (primary_read_windows().contains(window)) return false;
  if (identity != nullptr) return editor_keys_of(*identity).paste_key;
  return editor_keys_of(read_window_identity(desktop, window)).paste_key;
}

std::string no_paste_key_error(WindowHandle window) {
  return "The target window " + std::to_string(window) +
         " does not paste with Ctrl+V (an editor such as gvim or Emacs); the text is on the "
         "clipboard: paste it with the editor's own command.";
}

}  // namespace kestro
