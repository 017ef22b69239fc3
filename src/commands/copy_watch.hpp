#pragma once
// What a window did with the copy keys a capture sent it, looked at once per poll: copied its
// selection, ended a selection that its primary selection holds (gvim), or showed that nothing is
// selected, which is said as soon as it is known rather than after every poll.

#include <cstdint>
#include <optional>
#include <string>

#include "commands/editor_keys.hpp"
#include "commands/terminal_detect.hpp"
#include "core/result.hpp"
#include "platform/desktop.hpp"

namespace kestro {

// A window's selection read from the primary selection while its process still holds it.
Result<std::string> primary_selection_of(Desktop& desktop, WindowHandle window);

enum class Found { NotYet, Copied, FromPrimary, NothingSelected };
struct Look {
  Found found = Found::NotYet;
  std::string text;  // the copy; for NothingSelected, why nothing counts as selected
};

class CopyWatch {
 public:
  // Made after the clipboard was cleared and before the copy keys are sent.
  CopyWatch(Desktop& desktop, WindowHandle window, const WindowIdentity& identity,
            std::uint64_t clipboard_after_clear);

  Look look();

 private:
  std::optional<Look> look_at_clipboard();
  Look judge_copy(std::string text);
  bool copies_in_step();

  Desktop& desktop_;
  WindowHandle window_;
  ProcessId process_;
  WindowIdentity identity_;
  EditorKeys keys_;
  std::uint64_t clipboard_after_clear_;
  std::uint64_t primary_before_keys_;
  bool asked_ = false;
  bool handled_ = false;
  std::optional<bool> in_step_;
};

}  // namespace kestro
