#include "shell/services/global_shortcut_service.hpp"

#include "shell/services/pending_service.hpp"

namespace kestro {

GlobalShortcutService::GlobalShortcutService(ShortcutHandler handler,
                                             std::unique_ptr<KeyGrabber> grabber)
    : handler_(std::move(handler)), grabber_(std::move(grabber)) {}

Result<void> GlobalShortcutService::initialise(AppHandle& app) {
  app_ = &app;
  return grabber_->start(
      [this](const ArmedHotkey& combination, ShortcutState state) { on_key(combination, state); });
}

// The pages register hotkeys through the program's own commands, never through the service.
void GlobalShortcutService::call(PageCall& call, const UrlScope& /*scope*/) {
  call.reply.fail(not_available_text(call.name));
}

Result<void> GlobalShortcutService::release_all() {
  std::lock_guard guard(lock_);
  for (const auto& [id, combination] : claimed_) grabber_->ungrab(combination);
  claimed_.clear();
  return success();
}

bool GlobalShortcutService::is_claimed(const ArmedHotkey& combination) {
  std::lock_guard guard(lock_);
  return claimed_.count(combination.id) != 0;
}

Result<void> GlobalShortcutService::claim(const ArmedHotkey& combination) {
  std::lock_guard guard(lock_);
  if (claimed_.count(combination.id) != 0) return success();
  if (auto grabbed = grabber_->grab(combination); !grabbed) return grabbed;
  claimed_[combination.id] = combination;
  return success();
}

void GlobalShortcutService::on_key(const ArmedHotkey& combination, ShortcutState state) {
  if (app_ == nullptr) return;
  app_->run_on_ui_thread([this, combination, state] {
    std::lock_guard guard(lock_);
    // Released since the grabber saw it: the press belongs to nobody any more.
    if (claimed_.count(combination.id) == 0) return;
    if (handler_) handler_(*app_, ShortcutEvent{combination, state});
  });
}

}  // namespace kestro
