#include "platform/x11/x11_clipboard_stage.hpp"

#include <string>

namespace kestro::x11 {

bool ClipboardStage::held_here() const {
  return holder_ == std::this_thread::get_id();
}

bool ClipboardStage::open() {
  std::lock_guard guard(lock_);
  if (holder_ && !held_here()) return false;
  holder_ = std::this_thread::get_id();
  staged_.reset();
  return true;
}

void ClipboardStage::empty() {
  std::lock_guard guard(lock_);
  if (held_here()) staged_.reset();
}

bool ClipboardStage::set_text(std::string_view utf8) {
  std::lock_guard guard(lock_);
  if (!held_here()) return false;
  staged_ = SelectionContent{std::string(utf8), false};
  return true;
}

bool ClipboardStage::set_password_hint() {
  std::lock_guard guard(lock_);
  if (!held_here() || !staged_) return false;
  staged_->password_hint = true;
  return true;
}

bool ClipboardStage::close(const std::function<bool(SelectionContent)>& hand_over) {
  std::optional<SelectionContent> content;
  {
    std::lock_guard guard(lock_);
    if (!held_here()) return false;
    content.swap(staged_);
  }
  // The stage stays this thread's while the content is handed over: a write opened meanwhile
  // could otherwise take the clipboard first and then lose it to this older text.
  bool handed = !content || hand_over(std::move(*content));
  std::lock_guard guard(lock_);
  holder_.reset();
  return handed;
}

}  // namespace kestro::x11
