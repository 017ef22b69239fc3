#pragma once
// The clipboard write of the Desktop port on X11: X has no clipboard to open and lock, so the
// content is collected on a stage from open to close and handed to the selection thread on close,
// text and privacy marker together. The stage belongs to the thread that opened it until its
// close has handed the content over: an undo task and a paste writing at once would otherwise
// empty, fill and close each other's stage, and one of them hand over the other's text. A second
// writer's open is refused meanwhile, as opening a locked clipboard is, and it tries again.

#include <functional>
#include <mutex>
#include <optional>
#include <string_view>
#include <thread>

#include "platform/x11/x11_selections.hpp"

namespace kestro::x11 {

class ClipboardStage {
 public:
  // False while another thread has the stage open. Opening it again on the same thread starts
  // the content afresh.
  bool open();
  // These act only for the thread that has the stage open; set_* answer false for any other.
  void empty();
  bool set_text(std::string_view utf8);
  bool set_password_hint();
  // Hands the content put on the stage to hand_over, if anything was put on, and only then lets
  // the stage go; false when hand_over refused it, or the stage was not open on this thread.
  bool close(const std::function<bool(SelectionContent)>& hand_over);

 private:
  bool held_here() const;  // with lock_ held

  std::mutex lock_;
  std::optional<std::thread::id> holder_;
  std::optional<SelectionContent> staged_;
};

}  // namespace kestro::x11
