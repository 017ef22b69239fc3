#pragma once

#include "shell/shell.hpp"

namespace kestro {

// Runs once when the event loop starts, after the configured windows exist.
Result<void> setup_app(AppHandle& app);

}  // namespace kestro
