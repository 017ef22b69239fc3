#include "commands/hotkey_registry.hpp"

#include <utility>

#include "commands/accelerator.hpp"
#include "core/json_args.hpp"
#include "core/log_line.hpp"

namespace kestro {
namespace {

void log_backend(const std::string& message) {
  log_line("Backend", message);
}

std::string join(const std::vector<std::string>& items, std::string_view separator) {
  std::string out;
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i > 0) out += separator;
    out += items[i];
  }
  return out;
}

}  // namespace

HotkeyRegistry& hotkey_registry() {
  static HotkeyRegistry registry;
  return registry;
}

void register_shortcut(ArmedHotkey& slot, std::vector<std::string>& failures,
                       GlobalShortcuts* service, std::string_view display_name,
                       std::string_view accelerator) {
  const std::string name(display_name);
  const std::string text(accelerator);
  auto parsed = parse_accelerator(accelerator);
  if (!parsed) {
    slot = ArmedHotkey{};
    log_backend(name + " Shortcut '" + text + "' has an unsupported key");
    failures.push_back(name + "=" + text + " (unsupported key)");
    return;
  }
  // The slot holds the combination before the test, so an already bound one counts as armed.
  slot = *parsed;
  if (service != nullptr && service->is_claimed(slot)) {
    log_backend(name + " Shortcut already bound: " + text);
    return;
  }
  Result<void> claimed =
      service != nullptr ? service->claim(slot) : make_error("no global-shortcut service");
  if (claimed) {
    log_backend("Registered " + name + " Shortcut: " + text);
    return;
  }
  slot = ArmedHotkey{};
  log_backend("Failed " + name + " Shortcut " + text + ": " + claimed.error());
  failures.push_back(name + "=" + text + " (taken by another app)");
}

RegistrationOutcome register_all_shortcuts(HotkeyRegistry& registry, AppHandle& app,
                                           const ShortcutSet& set) {
  GlobalShortcuts* service = app.global_shortcuts();
  if (service != nullptr) (void)service->release_all();

  RegistrationOutcome outcome;
  HotkeySlots local;
  for (std::size_t i = 0; i < kHotkeyActionCount; ++i) {
    register_shortcut(local[i], outcome.failures, service, kHotkeyActionDisplayNames[i], set[i]);
    if (!local[i].empty()) ++outcome.count;
  }
  {
    std::lock_guard slots(registry.slots_lock);
    registry.slots = local;
  }
  log_backend(std::to_string(outcome.count) + "/5 shortcuts armed");
  return outcome;
}

ShortcutSet shortcut_set_from(std::string translate, std::string popup,
                              std::optional<std::string> refine, std::optional<std::string> voice,
                              std::optional<std::string> undo) {
  return ShortcutSet{std::move(translate), std::move(popup),
                     std::move(refine).value_or(kStartupDefaultShortcuts[2]),
                     std::move(voice).value_or(kStartupDefaultShortcuts[3]),
                     std::move(undo).value_or(kStartupDefaultShortcuts[4])};
}

std::string update_native_shortcuts(HotkeyRegistry& registry, AppHandle& app, ShortcutSet set) {
  std::lock_guard registration(registry.registration_lock);
  {
    std::lock_guard record(registry.record_lock);
    registry.record = set;  // recorded whatever the registration below achieves
  }
  RegistrationOutcome outcome = register_all_shortcuts(registry, app, set);
  std::string answer = "Registered " + std::to_string(outcome.count) + "/5 shortcuts";
  if (!outcome.failures.empty()) answer += ". Failed: " + join(outcome.failures, ", ");
  return answer;
}

void set_shortcuts_suspended(HotkeyRegistry& registry, AppHandle& app, bool suspended) {
  std::lock_guard registration(registry.registration_lock);
  if (suspended) {
    if (GlobalShortcuts* service = app.global_shortcuts()) (void)service->release_all();
    {
      std::lock_guard slots(registry.slots_lock);
      for (ArmedHotkey& slot : registry.slots) slot.key_code = kNoKeyCode;
    }
    log_backend("Global shortcuts released for recording");
    return;
  }
  std::optional<ShortcutSet> recorded;
  {
    std::lock_guard record(registry.record_lock);
    recorded = registry.record;
  }
  if (!recorded) {
    log_backend("Resume requested with no combos on record");
    return;
  }
  (void)register_all_shortcuts(registry, app, *recorded);
  log_backend("Global shortcuts restored");
}

void register_startup_defaults(HotkeyRegistry& registry, AppHandle& app) {
  std::lock_guard registration(registry.registration_lock);
  {
    std::lock_guard record(registry.record_lock);
    if (registry.record) {
      log_backend("Startup defaults skipped: frontend already registered shortcuts");
      return;
    }
    registry.record = kStartupDefaultShortcuts;
  }
  (void)register_all_shortcuts(registry, app, kStartupDefaultShortcuts);
}

std::optional<std::size_t> match_hotkey_slot(HotkeyRegistry& registry,
                                             const ArmedHotkey& combination) {
  std::lock_guard slots(registry.slots_lock);
  for (std::size_t i = 0; i < kHotkeyActionCount; ++i) {
    const ArmedHotkey& slot = registry.slots[i];
    if (!slot.empty() && slot.key_code == combination.key_code &&
        slot.modifiers == combination.modifiers) {
      return i;
    }
  }
  return std::nullopt;
}

namespace {

Result<UpdateNativeShortcutsArgs> read_update_native_shortcuts_args(const Json& args) {
  ArgReader r("update_native_shortcuts", args);
  UpdateNativeShortcutsArgs out{};
  KESTRO_READ_ARG(out.translate_shortcut, r.text("translateShortcut"));
  KESTRO_READ_ARG(out.popup_shortcut, r.text("popupShortcut"));
  KESTRO_READ_ARG(out.refine_shortcut, r.optional_text("refineShortcut"));
  KESTRO_READ_ARG(out.voice_shortcut, r.optional_text("voiceShortcut"));
  KESTRO_READ_ARG(out.undo_shortcut, r.optional_text("undoShortcut"));
  return out;
}

void answer_update_native_shortcuts(PageCall& call, UpdateNativeShortcutsArgs& args) {
  ShortcutSet set =
      shortcut_set_from(std::move(args.translate_shortcut), std::move(args.popup_shortcut),
                        std::move(args.refine_shortcut), std::move(args.voice_shortcut),
                        std::move(args.undo_shortcut));
  call.reply.ok(update_native_shortcuts(hotkey_registry(), *call.app, std::move(set)));
}

Result<SetShortcutsSuspendedArgs> read_set_shortcuts_suspended_args(const Json& args) {
  ArgReader r("set_shortcuts_suspended", args);
  SetShortcutsSuspendedArgs out{};
  KESTRO_READ_ARG(out.suspended, r.boolean("suspended"));
  return out;
}

void answer_set_shortcuts_suspended(PageCall& call, SetShortcutsSuspendedArgs& args) {
  set_shortcuts_suspended(hotkey_registry(), *call.app, args.suspended);
  call.reply.ok(nullptr);
}

}  // namespace

const PageCommand kUpdateNativeShortcutsCommand{
    "update_native_shortcuts",
    read_and_run<read_update_native_shortcuts_args, answer_update_native_shortcuts>};
const PageCommand kSetShortcutsSuspendedCommand{
    "set_shortcuts_suspended",
    read_and_run<read_set_shortcuts_suspended_args, answer_set_shortcuts_suspended>};

}  // namespace kestro
