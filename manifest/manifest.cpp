#include "manifest/manifest.hpp"

namespace kestro {

AppContext build_manifest(const EmbeddedAssetTable& assets) {
  AppContext context;
  context.config.identity = app_identity();
  context.config.windows = window_definitions();
  context.config.updater = updater_settings();
  // The pages are served from the program itself, so no policy header is added.
  context.config.content_security_policy = std::nullopt;
  context.assets = &assets;
  context.default_window_icon = default_app_icon(kFallbackIconSize);
  context.program = program_info();
  context.permissions = permission_list();
  return context;
}

AppContext build_manifest_shim(const EmbeddedAssetTable& assets) {
  return build_manifest(assets);
}

}  // namespace kestro
