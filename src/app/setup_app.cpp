#include "app/setup_app.hpp"

namespace kestro {

// The tray icon, the clean-up of leftover update downloads and the start-up default hotkeys are
// set up here as they arrive; until then there is nothing to prepare.
Result<void> setup_app(AppHandle& /*app*/) { return success(); }

}  // namespace kestro
