#pragma once
// Everything the shell needs to start the program, built once at start-up and read-only after.

#include <optional>
#include <string>
#include <vector>

#include "core/json.hpp"
#include "core/rgba_image.hpp"
#include "shell/embedded_assets.hpp"
#include "shell/permissions.hpp"
#include "shell/window_definition.hpp"

namespace kestro {

struct Identity {
  std::string product_name;
  std::string version;
  std::string identifier;
};

struct AppConfig {
  Identity identity;
  std::vector<WindowDefinition> windows;  // created in this order
  Json updater;                           // {"endpoints": [...], "pubkey": "...", "linux": {...}}
  std::optional<std::string> content_security_policy;  // none: no policy header is added
};

struct ProgramInfo {
  std::string name;
  std::string version;
  std::string authors;
  std::string description;
  std::string package_name;
};

struct AppContext {
  AppConfig config;
  const EmbeddedAssetTable* assets = nullptr;
  std::optional<RgbaImage> default_window_icon;
  ProgramInfo program;
  PermissionList permissions;
};

}  // namespace kestro
