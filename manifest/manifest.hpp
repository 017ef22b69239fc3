#pragma once
// The program's fixed configuration: who it is, which windows it opens, where updates come from,
// what pages may call, and the icon windows get when the desktop offers none. Everything here is
// built from constants; nothing is read from disk at run time.

#include <optional>
#include <string_view>
#include <vector>

#include "core/json.hpp"
#include "core/rgba_image.hpp"
#include "shell/app_context.hpp"
#include "shell/embedded_assets.hpp"
#include "shell/permissions.hpp"
#include "shell/window_definition.hpp"

namespace kestro {

// The whole start-up context. The table is only pointed to, so it must outlive the context.
AppContext build_manifest(const EmbeddedAssetTable& assets);

// Same as build_manifest; kept so callers that link against the shim name keep building.
AppContext build_manifest_shim(const EmbeddedAssetTable& assets);

// The pieces build_manifest puts together, one per source file.
Identity app_identity();
ProgramInfo program_info();
std::vector<WindowDefinition> window_definitions();  // in creation order
Json updater_settings();                             // {"endpoints", "pubkey", "linux"}
// The settings of a build whose update host is `host` ("updates.example.org", a port may follow)
// and whose packages are signed with the minisign key whose key line (the second line of its
// .pub file) is given; with either empty, no endpoint and no key.
Json updater_settings_for(std::string_view host, std::string_view public_key_line);
PermissionList permission_list();

// Window icons are drawn at most this large; a bigger request gets no icon.
inline constexpr int kMaxDefaultIconSize = 1024;
// The size drawn when the desktop does not say which size it wants.
inline constexpr int kFallbackIconSize = 32;

// The program's own window icon drawn at size × size: an olive rounded square with a light "K".
// A size of zero or less means kFallbackIconSize; above kMaxDefaultIconSize there is none.
std::optional<RgbaImage> default_app_icon(int system_icon_size);

}  // namespace kestro
