#pragma once

#include <string>
#include <string_view>

#include "commands/page_command.hpp"
#include "core/json.hpp"
#include "core/result.hpp"
#include "shell/shell.hpp"

namespace kestro {

// Shows "busy", "recording" or (any other text) the idle image and tooltip on the tray icon
// "main"; null when there is no tray icon.
Result<Json> set_tray_state(AppHandle& app, std::string_view state);

// "set_tray_state" {state}.
struct SetTrayStateArgs {
  std::string state;
};
extern const PageCommand kSetTrayStateCommand;

}  // namespace kestro
