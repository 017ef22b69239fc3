#include "shell/services/global_shortcut_service.hpp"

#include "shell/service_operations.hpp"

namespace kestro {

GlobalShortcutService::GlobalShortcutService(ShortcutHandler handler,
                                             std::unique_ptr<KeyGrabber> grabber,
                                             AcceleratorParser parser)
    : handler_(std::move(handler)), grabber_(std::move(grabber)), parser_(std::move(parser)) {}

Result<void> GlobalShortcutService::initialise(AppHandle& app) {
  app_ = &app;
  return grabber_->start(
      [this](const ArmedHotkey& combination, ShortcutState state) { on_key(combination, state); });
}

namespace {

// The pages' own operations. Presses of a combination a page registered reach the same app-wide
// handler as every other; the program's hotkeys are set through its own commands.
using ShortcutOperation = ServiceOperation<void (GlobalShortcutService::*)(PageCall& call)>;
constexpr ShortcutOperation kShortcutOperations[] = {
    {"global_shortcut.register", &GlobalShortcutService::register_named},
    {"global_shortcut.unregister", &GlobalShortcutService::unregister_named},
    {"global_shortcut.unregister_all", &GlobalShortcutService::unregister_all},
};

}  // namespace

void GlobalShortcutService::call(PageCall& call, const UrlScope& /*scope*/) {
  if (auto* run = find_operation(kShortcutOperations, call.name)) return (this->**run)(call);
  call.reply.fail("command " + call.name + " not found");
}

std::vector<std::string_view> GlobalShortcutService::operations() const {
  return operation_names(kShortcutOperations);
}

void GlobalShortcutService::register_named(PageCall& call) {
  auto combinations = named_combinations(call);
  if (!combinations) return call.reply.fail(combinations.error());
  for (const ArmedHotkey& combination : combinations.value()) {
    if (auto claimed = claim(combination); !claimed) {
      return call.reply.fail("cannot register the shortcut: " + claimed.error());
    }
  }
  call.reply.ok(nullptr);
}

void GlobalShortcutService::unregister_named(PageCall& call) {
  auto combinations = named_combinations(call);
  if (!combinations) return call.reply.fail(combinations.error());
  for (const ArmedHotkey& combination : combinations.value()) release(combination);
  call.reply.ok(nullptr);
}

void GlobalShortcutService::unregister_all(PageCall& call) {
  auto released = release_all();
  if (!released) return call.reply.fail(released.error());
  call.reply.ok(nullptr);
}

Result<std::vector<ArmedHotkey>> GlobalShortcutService::named_combinations(
    const PageCall& call) const {
  std::vector<std::string> texts;
  const Json& args = call.args;
  if (args.is_object() && args.contains("shortcuts") && args["shortcuts"].is_array()) {
    for (const Json& item : args["shortcuts"]) {
      if (!item.is_string()) return make_error(call.name + ": every shortcut must be a text");
      texts.push_back(item.get<std::string>());
    }
  } else if (args.is_object() && args.contains("shortcut") && args["shortcut"].is_string()) {
    texts.push_back(args["shortcut"].get<std::string>());
  } else {
    return make_error(call.name + ": `shortcuts` must be a list of shortcut texts");
  }
  std::vector<ArmedHotkey> combinations;
  for (const std::string& text : texts) {
    std::optional<ArmedHotkey> parsed = parser_ ? parser_(text) : std::nullopt;
    if (!parsed || parsed->empty()) return make_error("not a shortcut: " + text);
    combinations.push_back(*parsed);
  }
  return combinations;
}

void GlobalShortcutService::release(const ArmedHotkey& combination) {
  std::lock_guard guard(lock_);
  auto found = claimed_.find(combination.id);
  if (found == claimed_.end()) return;
  grabber_->ungrab(found->second);
  claimed_.erase(found);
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
