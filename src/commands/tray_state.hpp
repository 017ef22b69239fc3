#pragma once

#include <string_view>

#include "core/json.hpp"
#include "core/result.hpp"
#include "shell/shell.hpp"

namespace kestro {

// Shows "busy", "recording" or (any other text) the idle image and tooltip on the tray icon
// "main"; null when there is no tray icon.
Result<Json> set_tray_state(AppHandle& app, std::string_view state);

}  // namespace kestro
