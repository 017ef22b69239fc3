// The global-shortcut service of this shell: the service's table over the X11 key grab.

#include "platform/x11/x11_key_grabber.hpp"
#include "shell/services/global_shortcut_service.hpp"
#include "shell/services/services.hpp"

namespace kestro {

std::unique_ptr<ShellService> make_global_shortcut_service(ShortcutHandler handler,
                                                           ShortcutTextParser parser) {
  return std::make_unique<GlobalShortcutService>(std::move(handler), make_x11_key_grabber(),
                                                 std::move(parser));
}

}  // namespace kestro
