#pragma once

#include <string>
#include <string_view>

namespace kestro {

// The page bridge injected into every page at document start, for the window with this label.
std::string bridge_script(std::string_view window_label);

// The name of the script message handler the bridge posts to.
inline constexpr const char* kBridgeHandlerName = "kestro";

}  // namespace kestro
