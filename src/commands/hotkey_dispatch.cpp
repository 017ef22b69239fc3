#include "commands/hotkey_dispatch.hpp"

namespace kestro {

// No combination can be registered yet, so no press can arrive here.
void dispatch_hotkey_action(AppHandle& /*app*/, const ShortcutEvent& /*event*/) {}

}  // namespace kestro
